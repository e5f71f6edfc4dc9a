#!/usr/bin/env bash
# What a timer's `velmorant --process` costs: a fresh process for each run, as the timer starts
# it, beside the Python script a user would write (python_run.py: poplib over STLS, email,
# openpyxl) on the same letters from the same server.
#
#   bench/processing/command-cost.sh [--runs K] [--phases]
#
# Builds velmorant and velmorant-demo-data in the release build ($PROGRAM_BUILD, default
# build/release), or takes the program $PROGRAM (velmorant-demo-data beside it), starts the test
# mail servers and makes a data folder (settings through velmorant-demo-data, the password saved
# as the settings dialog saves it; rules for the letters of letters.py: 5 KB KOI8-R letters,
# "Заявка номер N", five fields). For each case, K times (default 5), the letters are put into a
# fresh box and timed from the start of a process until it exits: the command, then (on the
# same letters put in again) the script. The cases: an empty box; 20 letters the rules do not
# pick (subject "Счёт"); 20 and 1,000 picked letters, each run into a new workbook, read back by
# letters.py check, the box left empty. One command run first sets up the office's profile
# template (in a cache folder of the benchmark's own), as the first run on a machine does; it is
# timed and shown apart.
# Then the office alone, K times: soffice.bin started headless, as the program starts it, from a
# fresh profile and from a copy of the template, until it listens on its pipe; and from SIGTERM
# until it has ended.
# --phases: one more command run over 20 picked letters under strace (the program's and the
# office's process starts, its file opens, connects, renames, signals and exit), printed as the
# phases of the run: process start, settings and key, connection, TLS and the header list up to
# the office's start, office start to its pipe, the letters, open and save up to the workbook's
# rename, ledger and goodbye, office end and exit. strace makes each traced call slower.
# Prints the medians (seconds): wall time, and processor time (user and system, with the
# office's, which the command waits for). Needs root (the mail servers and the Maildirs' owner).
set -euo pipefail
runs=5
phases=
while [ $# -gt 0 ]; do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --phases) phases=yes; shift ;;
    *) sed -n '2,/^set /p' "$0" | grep '^#' | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
    esac
done
root=$(cd "$(dirname "$0")/../.." && pwd)
here=$root/bench/processing
build=${PROGRAM_BUILD:-$root/build/release}
python=/usr/bin/python3
office=/usr/lib/libreoffice/program/soffice.bin

if [ -n "${PROGRAM:-}" ]; then
    program=$(realpath "$PROGRAM")
else
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORANT_TESTS=OFF \
        -DVELMORANT_BENCH=OFF >/dev/null
    cmake --build "$build" --target velmorant velmorant-demo-data >/dev/null
    program=$(realpath "$build/app/velmorant")
fi

work=$(mktemp -d /tmp/velmorant-command-cost.XXXXXX)
chmod 755 "$work"
servers=$work/servers
cleanup() {
    bash "$root/scripts/mail-servers.sh" stop "$servers" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
bash "$root/scripts/mail-servers.sh" start "$servers" >/dev/null
# shellcheck source=/dev/null
. "$servers/env"
export SSL_CERT_FILE=$MAIL_CA_FILE TZ=UTC LANG=ru_RU.UTF-8
unset SSL_CERT_DIR DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
# The key of the saved password and the office's profile template are the benchmark's own.
export XDG_DATA_HOME=$work/xdg XDG_CACHE_HOME=$work/cache
box=box29
data=$work/data
printf '%s\n' "$MAIL_PASSWORD" |
    "$(dirname "$program")/velmorant-demo-data" "$data" "$MAIL_HOST" "$POP3_PORT" "$SMTP_PORT" \
        "$box"
rm -f "$data/.velmorant-demo"
fields=(Фамилия: Имя: Город: Телефон: Товар:)
rules() { # SUBJECT
    {
        printf '& bench.xlsx\r\n# %s\r\n' "$1"
        printf '* %s\r\n' "${fields[@]}"
    } | iconv -f UTF-8 -t WINDOWS-1251 >"$data/StructField.txt"
}

deliver() { # COUNT
    bash "$root/scripts/mail-servers.sh" clear "$servers" "$box"
    $python "$here/letters.py" deliver "$MAILDIR_ROOT/$box/Maildir" "$1" "$MAIL_UID" "$MAIL_GID"
}
left() { bash "$root/scripts/mail-servers.sh" list "$servers" "$box" | wc -l; }
now() { date +%s.%N; }
results=$work/results.txt
: >"$results"
failed=0

# One command run over the box as it is; its seconds into $results under the name.
command_run() { # NAME PICKED COUNT
    local start end status=0
    rm -rf "$data/bench.xlsx" "$data"/.bench.xlsx* "$data/Attach"
    start=$(now)
    /usr/bin/time -f "%U %S" -o "$work/cpu.txt" "$program" --process "$data" \
        2>"$work/command.txt" || status=$?
    end=$(now)
    if [ "$status" -ne 0 ]; then
        echo "velmorant --process ended with $status:" >&2
        cat "$work/command.txt" >&2
        failed=1
    fi
    if [ "$2" = yes ]; then
        $python "$here/letters.py" check "$data/bench.xlsx" "$3" >/dev/null || failed=1
        [ "$(left)" -eq 0 ] || { echo "the command left letters in $box" >&2; failed=1; }
    else
        [ "$(left)" -eq "$3" ] || { echo "the command took letters it did not pick" >&2; failed=1; }
        if [ -e "$data/bench.xlsx" ]; then
            echo "the command made a workbook for nothing" >&2
            failed=1
        fi
    fi
    echo "$1 ours $(awk "BEGIN { print $end - $start }")" >>"$results"
    echo "$1 ours-cpu $(awk '{ print $1 + $2 }' "$work/cpu.txt")" >>"$results"
}

script_run() { # NAME SUBJECT COUNT PICKED
    local start end
    rm -rf "$work/python.xlsx" "$work/python-attach"
    start=$(now)
    /usr/bin/time -f "%U %S" -o "$work/cpu.txt" \
        $python "$here/python_run.py" "$MAIL_HOST" "$POP3_PORT" "$box" "$MAIL_PASSWORD" \
        "$MAIL_CA_FILE" "$work/python.xlsx" "$work/python-attach" "$2" "${fields[@]}"
    end=$(now)
    if [ "$4" = yes ]; then
        $python "$here/letters.py" check "$work/python.xlsx" "$3" >/dev/null || failed=1
    fi
    echo "$1 script $(awk "BEGIN { print $end - $start }")" >>"$results"
    echo "$1 script-cpu $(awk '{ print $1 + $2 }' "$work/cpu.txt")" >>"$results"
}

measure() { # NAME SUBJECT COUNT PICKED
    rules "$2"
    deliver "$3"
    command_run "$1" "$4" "$3"
    deliver "$3"
    script_run "$1" "$2" "$3" "$4"
}

# The first run on the machine: the office's profile template is made.
rules Заявка
deliver 20
command_run first-run yes 20

for ((rep = 1; rep <= runs; rep++)); do
    measure empty Заявка 0 no
    measure none-picked Счёт 20 no
    measure picked-20 Заявка 20 yes
    measure picked-1000 Заявка 1000 yes
done

# The office alone, started as OfficeProcess starts it.
office_start() { # NAME PROFILE_TEMPLATE_OR_EMPTY
    local folder name pid start listening stopped pipe
    folder=$(mktemp -d "$work/office.XXXXXX")
    [ -n "$2" ] && cp -a "$2" "$folder/profile"
    name=velmorant-bench-$$-$RANDOM
    pipe=/tmp/OSL_PIPE_$(id -u)_$name
    start=$(now)
    while :; do
        LC_CTYPE=C.UTF-8 "$office" --headless --invisible --norestore --nologo --nodefault \
            "-env:UserInstallation=file://$folder/profile" "--accept=pipe,name=$name;urp;" \
            </dev/null >/dev/null 2>&1 &
        pid=$!
        while [ ! -S "$pipe" ] && kill -0 "$pid" 2>/dev/null; do sleep 0.005; done
        [ -S "$pipe" ] && break
        wait "$pid" || true # a fresh profile: the program ends once to be started again
    done
    listening=$(now)
    kill -TERM "$pid"
    wait "$pid" || true
    stopped=$(now)
    rm -rf "$folder" "$pipe"
    echo "$1 start $(awk "BEGIN { print $listening - $start }")" >>"$results"
    echo "$1 stop $(awk "BEGIN { print $stopped - $listening }")" >>"$results"
}
template=$(find "$XDG_CACHE_HOME/velmorant" -maxdepth 1 -name 'office-profile-*' -type d \
    2>/dev/null | head -1 || true)
[ -n "$template" ] || echo "(the program made no profile template)"
for ((rep = 1; rep <= runs; rep++)); do
    office_start office-fresh-profile ""
    [ -n "$template" ] && office_start office-from-template "$template"
done

$python - "$results" <<'EOF'
import statistics
import sys

times = {}
for line in open(sys.argv[1]):
    name, kind, seconds = line.split()
    times.setdefault((name, kind), []).append(float(seconds))
print("first run (profile template made): %.2f s" % times[("first-run", "ours")][0])
print("%-14s %10s %10s %12s %12s %6s" % ("box", "command", "script", "command cpu",
                                         "script cpu", "runs"))
for name in ("empty", "none-picked", "picked-20", "picked-1000"):
    ours = times.get((name, "ours"), [])
    print("%-14s %10.3f %10.3f %12.3f %12.3f %6d" % (
        name, statistics.median(ours), statistics.median(times[(name, "script")]),
        statistics.median(times[(name, "ours-cpu")]),
        statistics.median(times[(name, "script-cpu")]), len(ours)))
for name in ("office-fresh-profile", "office-from-template"):
    if (name, "start") in times:
        print("%-22s start to listening %.3f s, SIGTERM to ended %.3f s (medians of %d)" % (
            name, statistics.median(times[(name, "start")]),
            statistics.median(times[(name, "stop")]), len(times[(name, "start")])))
EOF

if [ -n "$phases" ]; then
    rules Заявка
    deliver 20
    rm -rf "$data/bench.xlsx" "$data/Attach"
    strace -f -ttt -s 4096 --seccomp-bpf -o "$work/strace.txt" \
        -e trace=execve,openat,connect,rename,renameat,renameat2,kill,exit_group \
        "$program" --process "$data" 2>"$work/command.txt" || failed=1
    $python "$here/command_phases.py" "$work/strace.txt" "$POP3_PORT"
fi
exit $failed
