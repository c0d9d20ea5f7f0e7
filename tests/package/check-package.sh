#!/usr/bin/env bash
# Makes the Debian package from a build tree with CPack, unpacks it into a temporary root and
# checks it: files in the standard folders, a valid desktop entry and AppStream metainfo, icons
# that are PNGs of their sizes, dependencies that are runtime packages known to this system (no
# -dev), screenshots in the metainfo that are states of the screenshot tour, the copyright file,
# changelog and manual page Debian's policy asks for, no error from lintian, and an executable
# that starts and keeps running on the offscreen platform.
#   check-package.sh BUILD_DIR
set -euo pipefail
build_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack could not build the package"; }
debs=("$work"/out/tarnovela_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one package, found: ${debs[*]}"
deb=${debs[0]}
root=$work/root
dpkg-deb -x "$deb" "$root"

id=com.tarnovela.Tarnovela
for file in usr/bin/tarnovela usr/share/applications/$id.desktop \
    usr/share/metainfo/$id.metainfo.xml usr/share/icons/hicolor/scalable/apps/$id.svg; do
    [[ -f $root/$file ]] || fail "missing /$file"
done
[[ -x $root/usr/bin/tarnovela ]] || fail "/usr/bin/tarnovela is not executable"
for size in 16 24 32 48 64 128 256 512; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
    [[ -f $png ]] || fail "missing the ${size}px icon"
    file -b "$png" | grep -q "^PNG image data, $size x $size," || fail "$png: $(file -b "$png")"
done

desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" || fail "metainfo"

# The screenshots are pictures of the tour: each one's file name is one of its states.
shots=$(grep -o '<image[^>]*>[^<]*</image>' "$root/usr/share/metainfo/$id.metainfo.xml" \
    | sed 's/<[^>]*>//g; s,.*/,,; s/\.png$//')
[[ -n $shots ]] || fail "the metainfo has no screenshots"
tour=$build_dir/tools/tour/tarnovela_tour
if [[ -x $tour ]]; then
    states=$(QT_QPA_PLATFORM=offscreen "$tour" --list)
    for shot in $shots; do
        grep -qx -- "$shot" <<<"$states" || fail "screenshot $shot is not a state of the tour"
    done
fi

for file in usr/share/doc/tarnovela/copyright usr/share/doc/tarnovela/changelog.gz \
    usr/share/man/man1/tarnovela.1.gz; do
    [[ -f $root/$file ]] || fail "missing /$file"
done
head -n1 "$root/usr/share/doc/tarnovela/copyright" \
    | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "the copyright file is not in the machine-readable format"
# Errors fail the check (lintian's status 1); the warnings are printed for whoever reads the log.
status=0
lintian --tag-display-limit 0 --fail-on error "$deb" >"$work/lintian.log" 2>&1 || status=$?
cat "$work/lintian.log"
((status != 1)) && ! grep -q '^E: ' "$work/lintian.log" || fail "lintian reports errors"
((status == 0)) || fail "lintian could not check the package (status $status)"

depends=$(dpkg-deb -f "$deb" Depends)
[[ -n $depends ]] || fail "the package has no dependencies"
# What the installed packages are and provide (qt6-base-abi is a virtual package of Qt's core).
known=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package} ${Provides}\n' | awk '/^ii/' \
    | sed 's/([^)]*)//g; s/,/ /g' | tr ' ' '\n' | sort -u)
for dependency in $(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/ //g'); do
    [[ $dependency != *-dev ]] || fail "depends on a development package: $dependency"
    grep -qx -- "$dependency" <<<"$known" \
        || fail "depends on $dependency, which no installed package is or provides"
done

# Started with a home of its own, the app must still be running after two seconds.
mkdir -p "$work/home"
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
    XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/home QT_QPA_PLATFORM=offscreen \
    "$root/usr/bin/tarnovela" >"$work/app.log" 2>&1 &
app=$!
sleep 2
if ! kill -0 "$app" 2>/dev/null; then
    wait "$app" || true
    cat "$work/app.log" >&2
    fail "the packaged app did not keep running"
fi
kill -TERM "$app"
wait "$app" || true
echo "package ok: $(basename "$deb"), depends: $depends"
