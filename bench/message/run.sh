#!/usr/bin/env bash
# Builds the message codec benchmarks (release build) and runs them. The base64 data is made
# here (100 MiB of 76-character lines) and coreutils `base64 -d` is timed on the same file in
# the same run, best of three, for comparison.
#   bench/message/run.sh [benchmark options...]     (build folder: $VELMORANT_BENCH_BUILD, build/bench)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${VELMORANT_BENCH_BUILD:-build/bench}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORANT_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target message_codec_bench >/dev/null

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
# 75 MiB of random bytes give 100 MiB of base64 text, wrapped at 76 characters.
head -c $((75 * 1024 * 1024)) /dev/urandom | base64 -w 76 >"$data/base64.txt"
size=$(stat -c %s "$data/base64.txt")

# The machine may be shared, so CPU time (user + system) is reported beside the wall time;
# Google Benchmark's bytes_per_second is per CPU second as well.
TIMEFORMAT='%R %U %S'
best=
for run in 1 2 3; do
    times=$({ time base64 -d "$data/base64.txt" >/dev/null; } 2>&1)
    best=$(awk -v t="$times" -v b="$best" \
        'BEGIN { split(t, f, " "); cpu = f[2] + f[3]; print (b == "" || cpu < b + 0) ? cpu " " f[1] : b }')
done
awk -v n="$size" -v best="$best" 'BEGIN {
    split(best, f, " ")
    printf "coreutils base64 -d: %.0f MB/s per CPU second, %.0f MB/s wall (%d bytes, best of 3)\n",
        n / f[1] / 1e6, n / f[2] / 1e6, n
}'

VELMORANT_BENCH_BASE64="$data/base64.txt" "$build/bench/message/message_codec_bench" \
    --benchmark_counters_tabular=true "$@"
