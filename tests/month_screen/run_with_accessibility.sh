#!/bin/sh
# Runs a test program with Qt's accessibility bridge on: a virtual display, a session bus of
# its own, and the accessibility bus started before the program looks for it.
exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- sh -c '
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null || exit 1
    exec env QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"' sh "$@"
