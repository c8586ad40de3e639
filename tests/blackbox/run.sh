#!/usr/bin/env bash
# The black-box smoke test: the built program in an X server and a session bus of its own, with
# the accessibility bus that the test reads the window through. Usage: run.sh BUILD_FOLDER
set -euo pipefail
build="$(cd "${1:?usage: run.sh BUILD_FOLDER}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
# Only this run's buses: none that the calling session may name.
unset AT_SPI_BUS_ADDRESS
# Debian's python3, which has pyatspi, whatever python3 comes first on the path.
exec xvfb-run -a -s "-screen 0 1280x1024x24" \
    dbus-run-session -- /usr/bin/python3 "$here/smoke.py" "$build/velmora" "$build/data" </dev/null
