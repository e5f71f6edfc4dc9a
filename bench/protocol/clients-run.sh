#!/usr/bin/env bash
# The mail clients' benchmark beside Python: builds protocol_mail_clients_bench (release),
# starts the test mail servers in the build folder, and times in the same run
#   the header listing of 1,000 letters (STAT, UIDL, TOP n 0 and LIST n each) against poplib,
#   100 letters sent pipelined in one connection against smtplib (which does not pipeline).
# Five runs each; wall and CPU time (the client process's own) and their ratios are printed at
# the end: the machine may be shared, and the wall time is mostly the servers'. Needs root.
#   bench/protocol/clients-run.sh        (build folder: $VELMORANT_BENCH_BUILD, build/bench)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${VELMORANT_BENCH_BUILD:-build/bench}
runs=5

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORANT_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target protocol_mail_clients_bench >/dev/null

servers="$PWD/$build/mail-servers"
scripts/mail-servers.sh start "$servers"
trap 'scripts/mail-servers.sh stop "$servers"' EXIT
# shellcheck source=/dev/null
. "$servers/env"
out=$(mktemp -d)

# The C++ side also fills box01 with the 1,000 letters the listing reads.
VELMORANT_MAIL_SERVERS="$servers" "$build/bench/protocol/protocol_mail_clients_bench" \
    --benchmark_out="$out/cpp.json" --benchmark_out_format=json \
    --benchmark_repetitions=1 | grep -v '^\*\*\*'

python=/usr/bin/python3
bench=bench/protocol/python_clients.py
$python $bench listing "$MAIL_HOST" "$POP3_PORT" box01 "$MAIL_PASSWORD" $runs >"$out/listing.txt"
$python $bench listing "$MAIL_HOST" "$POP3_PORT" box01 "$MAIL_PASSWORD" $runs --parse \
    >"$out/listing-parse.txt"
: >"$out/sending.txt"
for ((run = 0; run < runs; run++)); do
    # Each run starts with Postfix's queue empty, as the C++ runs do.
    $python $bench sending "$MAIL_HOST" "$SMTP_PORT" box02 "$MAIL_PASSWORD" 1 \
        "box02@$MAIL_DOMAIN" >>"$out/sending.txt"
    for ((wait = 0; wait < 600; wait++)); do
        [ "$(scripts/mail-servers.sh list "$servers" box02 | wc -l)" -ge 100 ] && break
        sleep 0.1
    done
    scripts/mail-servers.sh clear "$servers" box02
done

$python - "$out" <<'PY'
import json, statistics, sys
out = sys.argv[1]
cpp = {b["name"].split("/")[0]: b for b in json.load(open(f"{out}/cpp.json"))["benchmarks"]}
def medians(name):
    runs = [line.split() for line in open(f"{out}/{name}.txt") if line.strip()]
    return (statistics.median(float(r[0]) for r in runs),
            statistics.median(float(r[1]) for r in runs))
rows = [
    ("Header listing, 1,000 letters", "HeaderListing", "listing", "poplib"),
    ("Header listing, 1,000 letters", "HeaderListing", "listing-parse",
     "poplib + email header parser"),
    ("100 letters in one connection", "PipelinedSend", "sending", "smtplib"),
]
for what, ours, theirs, peer in rows:
    wall, cpu = cpp[ours]["real_time"], cpp[ours]["cpu_time"]
    peer_wall, peer_cpu = medians(theirs)
    print(f"{what}: Velmorant {wall:.0f} ms wall / {cpu:.0f} ms CPU, {peer} {peer_wall:.0f} ms "
          f"wall / {peer_cpu:.0f} ms CPU; time ratio {wall / peer_wall:.2f}, "
          f"CPU ratio {cpu / peer_cpu:.2f}")
PY
rm -rf "$out"
