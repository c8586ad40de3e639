#!/usr/bin/env bash
# Installs what is missing, builds Velmora and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Velmora is built ($root/build/velmora) but cannot start: this machine has no graphical display (DISPLAY and WAYLAND_DISPLAY are unset)."
    exit 1
fi
exec "$root/build/velmora"
