#!/usr/bin/env bash
# Runs the libFuzzer targets one after the other, each for the given number of seconds, in a
# clang build with -DVELMORANT_FUZZ=ON, growing fuzz/corpus/<target>/. New inputs are merged
# into the kept corpus with -merge=1 so it stays small; crashes are left as
# build-fuzz/artifacts/<target>/crash-*.
#   scripts/fuzz.sh [seconds] [target]     default 300 seconds, every target
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-300}
only=${2:-}
build=${VELMORANT_FUZZ_BUILD:-build-fuzz}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMORANT_FUZZ=ON >/dev/null
# Build first so that the list of targets is known.
if ! cmake --build "$build" -j2 >"$build/build.log" 2>&1; then
    grep -E 'error|FAILED' "$build/build.log" >&2 || tail -20 "$build/build.log" >&2
    echo "fuzz build failed: see $build/build.log" >&2
    exit 1
fi
targets=$(find "$build/fuzz" -type f -name 'fuzz_*' -perm -u+x -printf '%p\n' | sort)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
for program in $targets; do
    name=$(basename "$program")
    if [ -n "$only" ] && [ "$name" != "$only" ]; then
        continue
    fi
    corpus=fuzz/corpus/$name
    work=$build/work/$name
    artifacts=$build/artifacts/$name/
    mkdir -p "$corpus" "$work" "$artifacts"
    echo "== $name: $seconds s"
    if ! "$program" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
        -rss_limit_mb=2048 -artifact_prefix="$artifacts" -print_final_stats=1 \
        "$work" "$corpus" 2>"$build/$name.log"; then
        echo "   FAILED: see $build/$name.log and $artifacts"
        status=1
    fi
    grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$build/$name.log" | sed 's/^/   /' || true
    # Keep only the inputs that add coverage.
    mkdir -p "$work.merged"
    "$program" -merge=1 "$work.merged" "$corpus" "$work" >/dev/null 2>&1 || true
    rm -rf "${corpus:?}"/*
    cp "$work.merged"/* "$corpus"/ 2>/dev/null || true
    rm -rf "$work.merged"
    echo "   corpus: $(find "$corpus" -type f | wc -l) files"
done
exit $status
