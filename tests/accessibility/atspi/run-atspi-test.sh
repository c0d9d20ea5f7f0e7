#!/usr/bin/env bash
# Runs tst_atspi.py over the desktop's real accessibility stack: a virtual X display (Xvfb), a
# private D-Bus session bus and the AT-SPI bus with its registry, all of them this run's own and
# stopped at its end. Without them the test is skipped (exit 77), except in CI, where it fails.
#   run-atspi-test.sh DRIVER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
driver=$1
launcher=/usr/libexec/at-spi-bus-launcher

missing=()
for tool in /usr/bin/Xvfb /usr/bin/dbus-daemon "$launcher" /usr/bin/python3; do
    [[ -x $tool ]] || missing+=("$tool")
done
if ((${#missing[@]})) || ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
    echo "no display server or accessibility bus here (${missing[*]:-python3-pyatspi})" >&2
    [[ -n ${CI:-} ]] && exit 1
    exit 77
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# The display: Xvfb picks a free number and tells it once it is ready.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1024x900x24 -nolisten tcp -auth /dev/null \
    >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 10 -u "$displayfd" display || { cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$display

mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/home/.config
export XDG_DATA_HOME=$work/home/.local/share XDG_CACHE_HOME=$work/home/.cache

dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" \
    >"$work/dbus.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [[ -s $work/bus ]] && break
    read -r -t 0.05 <> <(:) || true
done
[[ -s $work/bus ]] || { cat "$work/dbus.log" >&2; exit 1; }
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS

# The AT-SPI bus, announced on the session bus; its registry starts on the first call.
"$launcher" --launch-immediately >"$work/atspi.log" 2>&1 &
pids+=($!)

export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
export NO_AT_BRIDGE=0 GTK_MODULES=
unset SESSION_MANAGER
status=0
/usr/bin/python3 "$here/tst_atspi.py" "$driver" || status=$?
if ((status != 0)); then
    echo "--- the accessibility bus's log" >&2
    cat "$work/atspi.log" >&2 || true
fi
exit "$status"
