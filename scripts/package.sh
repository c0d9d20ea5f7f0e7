#!/usr/bin/env bash
# Builds the app with optimisation in build-package/ (or BUILD_DIR) and makes its Debian package
# with CPack; prints the package's path. Extra arguments go to CMake, for example the service's
# base URL: scripts/package.sh -DTARNOVELA_BASE_URL=https://api.example.com/
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build-package}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build_dir" --target tarnovela tarnovela_icon_pngs
(cd "$build_dir" && cpack -G DEB >/dev/null)
ls "$build_dir"/tarnovela_*.deb
