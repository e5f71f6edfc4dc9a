#!/usr/bin/env bash
# Builds the text benchmarks (release build) and runs them, then the peak memory of HtmlToText
# on 10 MB of letter HTML and of each hostile kind alone (maximum resident set of a run of that
# benchmark only, which includes the 10 MB input and the program itself).
#   bench/text/run.sh [benchmark options...]     (build folder: $VELMORANT_BENCH_BUILD, build/bench)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${VELMORANT_BENCH_BUILD:-build/bench}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORANT_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target text_bench >/dev/null
program="$build/bench/text/text_bench"

# The machine may be shared: Google Benchmark's times and bytes_per_second are per CPU second.
"$program" --benchmark_counters_tabular=true "$@"

echo
echo "Peak memory (maximum resident set, one repetition):"
for filter in BM_HtmlToText_Letters10MB BM_HtmlToText_Hostile/; do
    for name in $("$program" --benchmark_list_tests --benchmark_filter="$filter"); do
        kilobytes=$( { /usr/bin/time -f %M "$program" --benchmark_filter="^$name\$" \
            --benchmark_min_time=0.01 >/dev/null; } 2>&1 | tail -1)
        printf '  %-60s %6d MB\n' "$name" $((kilobytes / 1024))
    done
done
