#!/usr/bin/env bash
# Builds the app with optimisation and Debian's hardening flags in build-package/ (or BUILD_DIR)
# and makes its Debian package with CPack; prints the package's path. Extra arguments go to CMake, for example the service's
# base URL: scripts/package.sh -DTARNOVELA_BASE_URL=https://api.example.com/
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build-package}
# Debian's hardening flags (fortified functions, stack protector, full RELRO with immediate
# binding, position-independent executable), as a Debian package build would use them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" "$@" >/dev/null
cmake --build "$build_dir" --target tarnovela tarnovela_icon_pngs tarnovela_package_docs
(cd "$build_dir" && cpack -G DEB >/dev/null)
ls "$build_dir"/tarnovela_*.deb
