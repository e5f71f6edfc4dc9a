#!/usr/bin/env bash
# Starts the test mail servers in a folder of the release build, runs the command-against-window
# benchmark against them (box 31) and stops them again.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build/bench}
servers=$build/mail-servers-command-bench
bash "$root/scripts/mail-servers.sh" start "$servers"
trap 'bash "$root/scripts/mail-servers.sh" stop "$servers"' EXIT
VELMORANT_MAIL_SERVERS=$servers QT_QPA_PLATFORM=offscreen TZ=UTC LANG=ru_RU.UTF-8 \
  "$build/bench/processing/processing_command_bench" "$@"
