#!/usr/bin/env bash
# Builds Velmorant (release) and starts it. Its data files live beside the executable, in
# build/release/app/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORANT_TESTS=OFF -DVELMORANT_BENCH=OFF
cmake --build build/release --target velmorant

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: set DISPLAY (X11) or WAYLAND_DISPLAY to show the main window." >&2
    exit 1
fi
exec build/release/app/velmorant "$@"
