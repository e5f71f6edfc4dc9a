#!/usr/bin/env bash
# Builds Velmorant with address and undefined-behaviour sanitizers and runs every test with
# ctest. The test mail servers (scripts/mail-servers.sh) are started and stopped by ctest
# itself, around the tests that need them.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORANT_SANITIZE=ON
cmake --build build/test

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}

cd build/test
ctest --output-on-failure --timeout 600 -j2 "$@"
