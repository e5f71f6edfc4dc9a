#!/usr/bin/env bash
# Builds Velmorant's Debian package: a release build for the prefix /usr in build/package,
# packed by CPack (`cpack -G DEB`) into build/package/velmorant_<version>_<architecture>.deb.
# The package's path is the last line printed. Install it with
#   apt-get install ./build/package/velmorant_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh package
build=build/package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DVELMORANT_TESTS=OFF -DVELMORANT_BENCH=OFF >/dev/null
cmake --build "$build" -j2
rm -f "$build"/velmorant_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
packages=("$build"/velmorant_*.deb)
if [ ${#packages[@]} -ne 1 ] || [ ! -f "${packages[0]}" ]; then
    echo "package: cpack made no single package in $build" >&2
    exit 1
fi
echo "$PWD/${packages[0]}"
