#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs (only those missing), then configures and
# builds the project in build/ (or the folder given as BUILD_DIR). Extra arguments go to CMake;
# with --packages-only it stops once the packages are there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    cmake ninja-build g++ clang libclang-rt-14-dev clang-format-14 pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev
    libqt6sql6-sqlite libqt6sql6-psql libqt6svg6 qt6-qpa-plugins libgl-dev libxkbcommon-dev
    libpq-dev libsodium-dev libicu-dev libmicrohttpd-dev libsqlite3-dev
    libsimdjson-dev libfontconfig-dev fonts-dejavu-core libqpdf-dev
    locales
    fonts-inter fonts-noto-color-emoji bootstrap-icons
    fonts-droid-fallback fonts-lohit-deva fonts-tlwg-loma-otf qt6-translations-l10n
    openssl wrk nginx-light curl sqlite3 libjpeg-turbo-progs valgrind
    dpkg-dev file desktop-file-utils appstream shared-mime-info lintian
    xvfb dbus-daemon at-spi2-core python3-pyatspi
    postgresql
    libcurl4-openssl-dev python3-aiosmtpd
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
fi

if [[ ${1:-} == --packages-only ]]; then
    exit 0
fi

build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@"
cmake --build "$build_dir"
