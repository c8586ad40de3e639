#!/bin/sh
# Runs one test command in a home of its own: a new empty HOME with the XDG folders beneath it,
# removed afterwards, so that no test reads what another test or an earlier run left behind and
# none writes into the home of whoever runs the suite. The time zone, the locale and the Qt
# platform come from the test's registration (tests/CMakeLists.txt).
set -eu
base=$(mktemp -d "${TMPDIR:-/tmp}/velmora-test.XXXXXXXX")
cleanup() {
    # A test may have made folders read-only; give them back before removing.
    chmod -R u+rwX "$base" 2>/dev/null || true
    rm -rf "$base"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -m 700 "$base/home" "$base/home/.local" "$base/home/.local/share" "$base/home/.config" \
    "$base/home/.cache" "$base/runtime"
export HOME="$base/home"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$base/runtime"
# No session or accessibility bus of the caller's: a test that needs one starts its own.
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
"$@"
