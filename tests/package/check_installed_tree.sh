#!/usr/bin/env bash
# Checks an installed Velmora tree: the desktop entry and the AppStream metainfo validate, the
# icon set is complete, the manual page is there, and the installed program, started once with a
# home and XDG data folder of its own, keeps its run counter in the XDG data folder and writes
# nothing into the tree.
# Usage: check_installed_tree.sh PREFIX traces|no-traces
#   traces: the program is a development-type build and must write trace lines;
#   no-traces: a release build, which must write none.
set -euo pipefail
prefix="$(cd "${1:?usage: check_installed_tree.sh PREFIX traces|no-traces}" && pwd)"
want_traces="${2:?usage: check_installed_tree.sh PREFIX traces|no-traces}"
id=org.velmora.Velmora
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop entry does not validate"
appstreamcli validate --no-net --explain "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null \
    || fail "metainfo does not validate: $(appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" 2>&1 | tr '\n' ' ')"
grep -qx "Exec=velmora %F" "$prefix/share/applications/$id.desktop" || fail "the menu entry does not start velmora with the files it is given"
grep -qx "MimeType=text/calendar;" "$prefix/share/applications/$id.desktop" || fail "the menu entry does not open calendar files"
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop" || fail "the menu entry names another icon"
for size in 16 22 24 32 48 64 128 256 512; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
    [ -f "$icon" ] || { fail "missing icon $icon"; continue; }
    # PNG header: width and height as big-endian words at bytes 16 and 20.
    dims="$(od -An -tu1 -j16 -N8 "$icon" | awk '{print $3*256+$4 "x" $7*256+$8}')"
    [ "$dims" = "${size}x${size}" ] || fail "$icon is $dims"
done
for f in help-message.txt about-template.txt terms-of-use.txt icons/velmora.gif \
         fonts/MaterialIcons-Regular.ttf fonts/Noto_Color_Emoji/NotoColorEmoji-Regular.ttf velmora-packaged; do
    [ -e "$prefix/share/velmora/$f" ] || fail "missing or dangling share/velmora/$f"
done

manual="$prefix/share/man/man1/velmora.1.gz"
gzip -t "$manual" 2>/dev/null && zcat "$manual" | grep -q '^\.SH KEYS' || fail "no manual page with the keys at $manual"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/xdg-data" "$work/xdg-config" "$work/run"
chmod 700 "$work/run"
(cd "$prefix" && find . | sort) > "$work/tree-before"
HOME="$work/home" XDG_DATA_HOME="$work/xdg-data" XDG_CONFIG_HOME="$work/xdg-config" \
    XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen \
    "$prefix/bin/velmora" >"$work/stdout" 2>"$work/stderr" </dev/null &
app=$!
counter="$work/xdg-data/velmora/runcounter.txt"
# The counter is written during start-up, before any window needs a user.
for _ in $(seq 600); do
    [ -s "$counter" ] && break
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
if [ "$(cat "$counter" 2>/dev/null)" = "1" ]; then
    echo "run counter kept in the XDG data folder: $counter"
else
    fail "no run counter in the XDG data folder ($(ls -A "$work/xdg-data" 2>&1 | tr '\n' ' '))"
    sed 's/^/  stderr: /' "$work/stderr" | head -20
fi
(cd "$prefix" && find . | sort) > "$work/tree-after"
diff -u "$work/tree-before" "$work/tree-after" >/dev/null || fail "the program wrote into the installed tree: $(diff "$work/tree-before" "$work/tree-after" | tr '\n' ' ')"
traces="$(grep -c '^(VELMORA) ' "$work/stdout" || true)"
case "$want_traces" in
    traces) [ "$traces" -gt 0 ] || fail "a development build wrote no trace lines" ;;
    no-traces) [ "$traces" -eq 0 ] || fail "a release build wrote $traces trace lines" ;;
    *) fail "unknown trace expectation $want_traces" ;;
esac

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) of the installed tree failed"
    exit 1
fi
echo "installed tree checked: $prefix"
