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
# end empty. Printed: the medians, the ratios script/ours, the cost of each letter past 50
# (from the medians of the smallest and the largest count), the load of the machine from
# /proc/loadavg around each count, and how the window answered: the event loop over the whole
# run (fewest ticks of a 20 ms timer in a second, largest gap between ticks), the paints while
# the run shows progress (fewest in a second, largest gap, largest gap between progress-bar
# paints), the time from the trigger's return to the empty box, and the peak memory of the
# program over its resident set at the trigger. --big adds N = 10,000 once. Needs root (the
# mail servers and the Maildirs' owner).
set -euo pipefail
runs=3
counts="50 1000"
big=
while [ $# -gt 0 ]; do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --counts) counts=$2; shift 2 ;;
    --big) big=yes; shift ;;
    *) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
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

$python - "$results" "$counts" <<'PY'
import re, statistics, sys
rows = []
for line in open(sys.argv[1]):
    if line.startswith(("python", "ours")):
        fields = dict(re.findall(r"(\S+)=(\S+)", line))
        fields["side"] = line.split()[0]
        rows.append(fields)
counts = sorted({int(r["n"]) for r in rows})
base = sorted(int(n) for n in sys.argv[2].split())
def median(side, n, run=None, key="seconds"):
    values = [float(r[key]) for r in rows if r["side"] == side and int(r["n"]) == n
              and (run is None or r.get("run") == run)]
    return statistics.median(values) if values else None
sides = [("python", None, "Python script (interpreter start included)"),
         ("ours", "1", "Velmorant window, LibreOffice started by the run"),
         ("ours", "2", "Velmorant window, second run, LibreOffice running")]
print()
print("| | " + " | ".join(f"{n} letters" for n in counts) +
      f" | per letter, {base[0]} to {base[-1]} |")
print("|---|" + "---|" * (len(counts) + 1))
for side, run, name in sides:
    cells = [f"{median(side, n, run):.2f} s" for n in counts]
    small, large = base[0], base[-1]
    extra = ((median(side, large, run) - median(side, small, run)) / (large - small) * 1000
             if large > small else float("nan"))
    print(f"| {name} | " + " | ".join(cells) + f" | {extra:.2f} ms |")
for run, name in (("1", "office started by the run"), ("2", "office running")):
    ratios = ", ".join(f"N={n}: {median('python', n) / median('ours', n, run):.2f}" for n in counts)
    print(f"ratio script/ours, {name}: {ratios}")
print()
print("How the window answered (medians; gaps in ms):")
for n in counts:
    for run in ("1", "2"):
        keys = ["ticks_slowest_second", "tick_gap_ms", "paints_slowest_second", "paint_gap_ms",
                "bar_gap_ms"]
        said = ", ".join(f"{k}={median('ours', n, run, k):.0f}" for k in keys)
        said += f", after_return_s={median('ours', n, run, 'after_return_s'):.2f}"
        peak = median("ours", n, run, "peak_kib") - median("ours", n, run, "rss_start_kib")
        print(f"  N={n} run {run}: {said}, peak memory over the trigger's {peak / 1024:.1f} MiB "
              f"(resident at the trigger {median('ours', n, run, 'rss_start_kib') / 1024:.0f} MiB)")
PY
grep '^load' "$results"
if [ "$failed" -ne 0 ]; then
    echo "FAILED: a side left letters, showed a message or wrote wrong rows (see above)" >&2
    exit 1
fi
