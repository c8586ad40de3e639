#!/usr/bin/env bash
# Installs what is missing, builds the app alone (no tests, no benchmarks) and starts it.
# What apt and the build print goes to a log file that it names; on success it says a few lines.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
mkdir -p "$build"
log="$build/start.log"
: > "$log"

step() {
    local what="$1"
    shift
    echo "$what (output in $log)"
    if ! "$@" >>"$log" 2>&1; then
        echo "Failed: $what. The last lines of $log:" >&2
        tail -n 25 "$log" >&2
        exit 1
    fi
}

step "Installing the packages that are missing" bash "$root/scripts/install-deps.sh"
step "Configuring" cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
step "Building Velmora" cmake --build "$build" -j "$(nproc)" --target velmora
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Velmora is built ($build/velmora) but cannot start: this machine has no graphical display (DISPLAY and WAYLAND_DISPLAY are unset)."
    exit 1
fi
echo "Starting $build/velmora"
exec "$build/velmora"
