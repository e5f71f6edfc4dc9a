#!/usr/bin/env bash
# Starts the test mail servers in a folder of the release build, runs the processing-run
# benchmark against them (box 30) and stops them again.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build/bench}
servers=$build/mail-servers-processing-bench
bash "$root/scripts/mail-servers.sh" start "$servers"
trap 'bash "$root/scripts/mail-servers.sh" stop "$servers"' EXIT
VELMORANT_MAIL_SERVERS=$servers "$build/bench/processing/processing_bench" \
  --benchmark_counters_tabular=true "$@"
