#!/usr/bin/env bash
# The processing run through the main window beside the Python script a user would write.
#
#   bench/processing/vs-python.sh [--runs K] [--counts "50 1000"] [--big]
#
# Builds processing_window_bench (release build in $BUILD, default build/bench), starts the
# test mail servers and an Xvfb (window-env.sh), and for each count N, K times (default 3):
#   the script: N letters into box31, python_run.py (poplib over STLS with the test CA, email,
#     openpyxl; interpreter start included), timed by the shell until it exits;
#   the program: a fresh processing_window_bench on a data folder of its own, main window on
#     the X server with the xcb platform, "Обработка писем" triggered twice on N letters in
#     box32: run 1 with LibreOffice started by the run, run 2 with it already running; each
#     timed from the trigger until the box is empty.
# Every workbook is read back (letters.py check: header and N right rows) and every box must
# end empty. Printed (summary.py): the medians, the ratios script/ours, the cost of each letter
# past 50 (from the medians of the smallest and the largest count), the load of the machine from
# /proc/loadavg around each count, and how the window answered: the event loop over the whole
# run (fewest ticks of a 20 ms timer in a second, largest gap between ticks), the paints while
# the run shows progress (fewest in a second, largest gap, largest gap between progress-bar
# paints), the time after the progress bar's last paint (workbook save, goodbye) and after the
# trigger's return, the peak memory of the program over its resident set at the trigger, its
# CPU time and the share of the machine's cores idle during the run. --big adds N = 10,000 once.
# Needs root (the mail servers and the Maildirs' owner).
set -euo pipefail
runs=3
counts="50 1000"
big=
while [ $# -gt 0 ]; do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --counts) counts=$2; shift 2 ;;
    --big) big=yes; shift ;;
    *) sed -n '2,/^set /p' "$0" | grep '^#' | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
    esac
done
. "$(dirname "$0")/window-env.sh"

results=$work/results.txt
: >"$results"
failed=0

box_empty() {
    [ -z "$(bash "$root/scripts/mail-servers.sh" list "$servers" "$1")" ]
}

check() { # WORKBOOK COUNT
    $python "$here/letters.py" check "$1" "$2" >&2 || failed=1
}

measure() { # COUNT REPETITION
    local n=$1 rep=$2 start end data=$work/data-$1-$2
    deliver box31 "$n"
    rm -f "$work/python.xlsx"
    start=$(date +%s.%N)
    $python "$here/python_run.py" "$MAIL_HOST" "$POP3_PORT" box31 "$MAIL_PASSWORD" \
        "$MAIL_CA_FILE" "$work/python.xlsx" "$work/python-attach" Заявка \
        Фамилия: Имя: Город: Телефон: Товар:
    end=$(date +%s.%N)
    box_empty box31 || { echo "the script left letters in box31" >&2; failed=1; }
    check "$work/python.xlsx" "$n"
    echo "python n=$n rep=$rep seconds=$(awk "BEGIN { print $end - $start }")" >>"$results"

    bash "$root/scripts/mail-servers.sh" clear "$servers" box32
    mapfile -d '' arguments < <(window_bench_arguments box32 "$n" "$data" 2)
    "$program" "${arguments[@]}" --keep "$work/ours-$n-$rep" >"$work/ours.txt" || failed=1
    sed "s/^/ours n=$n rep=$rep /" "$work/ours.txt" >>"$results"
    for run in 1 2; do
        check "$work/ours-$n-$rep-$run.xlsx" "$n"
    done
    rm -rf "$data" "$work"/ours-*.xlsx
}

for n in $counts; do
    echo "load before N=$n: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$results"
    for ((rep = 1; rep <= runs; rep++)); do
        measure "$n" "$rep"
    done
    echo "load after N=$n: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$results"
done
if [ -n "$big" ]; then
    echo "load before N=10000: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$results"
    measure 10000 1
    echo "load after N=10000: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$results"
fi

$python "$here/summary.py" "$results" "$counts"
grep '^load' "$results"
if [ "$failed" -ne 0 ]; then
    echo "FAILED: a side left letters, showed a message or wrote wrong rows (see above)" >&2
    exit 1
fi
