#!/usr/bin/env bash
# Where the time of a processing run through the main window goes, call by call.
#
#   bench/processing/map-run.sh [N]        (default 1000 letters)
#   MAP_SYSCALLS=no bench/processing/map-run.sh 10000   without the system calls (less data)
#
# Runs processing_window_bench as vs-python.sh does (Xvfb, xcb, test mail servers; run 1 with
# LibreOffice started by the run, run 2 with it running) under `perf record`, with an entry and
# a return uprobe on each call of the run that talks to the server, the office or the window
# (the list is in map_calls.py), the program's thread switches and its main thread's futex,
# poll, read and write system calls. Prints for each run: each call's count per letter, median,
# total and share of the run (inclusive and self), and which calls the main thread's waits
# happen in. The probes cost a few microseconds a hit, so the run is slower than unprobed.
# Needs root (uprobes, the mail servers) and linux-perf.
set -euo pipefail
letters=${1:-1000}
. "$(dirname "$0")/window-env.sh"

group=velmorant_map
uprobes=/sys/kernel/tracing/uprobe_events
on_exit() {
    grep "^[pr]:$group/" "$uprobes" 2>/dev/null | sed 's/^[pr]:\([^ ]*\).*/-:\1/' |
        while read -r line; do echo "$line" >>"$uprobes"; done
}
$python "$here/map_calls.py" probes "$group" "$program" >"$work/probes"
while read -r line; do echo "$line" >>"$uprobes"; done <"$work/probes"

events=("-e" "$group:*" "-e" "sched:sched_switch")
if [ "${MAP_SYSCALLS:-yes}" != no ]; then
    for call in futex poll ppoll read write writev recvmsg sendmsg recvfrom sendto; do
        events+=("-e" "syscalls:sys_enter_$call" "-e" "syscalls:sys_exit_$call")
    done
fi
bash "$root/scripts/mail-servers.sh" clear "$servers" box30
mapfile -d '' arguments < <(window_bench_arguments box30 "$letters" "$work/data" 2)
perf record -q -m 1024 -o "$work/perf.data" "${events[@]}" -- "$program" "${arguments[@]}"
perf script -i "$work/perf.data" -F comm,pid,tid,cpu,time,event,trace --ns >"$work/script.txt" \
    2>/dev/null
$python "$here/map_calls.py" report "$work/script.txt" "$letters"

# What the server offers (PIPELINING lets TOP/LIST/RETR/DELE go out in batches).
$python - "$MAIL_HOST" "$POP3_PORT" "$MAIL_CA_FILE" box30 "$MAIL_PASSWORD" <<'PY'
import poplib, ssl, sys
host, port, ca, user, password = sys.argv[1:]
pop = poplib.POP3(host, int(port))
print("\nCAPA before STLS:", " ".join(sorted(pop.capa())))
pop.stls(context=ssl.create_default_context(cafile=ca))
pop.user(user)
pop.pass_(password)
print("CAPA after sign-in:", " ".join(sorted(pop.capa())))
pop.quit()
PY
