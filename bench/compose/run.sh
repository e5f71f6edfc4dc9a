#!/usr/bin/env bash
# The compose send benchmark against its own test mail servers (needs root, as the servers do).
#   bench/compose/run.sh [BUILD_DIR]   (default build/bench)
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_dir=${1:-$source_dir/build/bench}
servers=$(mktemp -d /tmp/velmorant-bench-servers-XXXXXX)
trap 'bash "$source_dir/scripts/mail-servers.sh" stop "$servers" >/dev/null 2>&1 || true; rm -rf "$servers"' EXIT
bash "$source_dir/scripts/mail-servers.sh" start "$servers" >/dev/null
VELMORANT_MAIL_SERVERS=$servers "$build_dir/bench/compose/compose_send_bench" \
    --benchmark_counters_tabular=true "${@:2}"
