#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh built: its name, its file list against
# expected-files.txt, its Depends line and Installed-Size, the program's build (stripped,
# hardened), its links, that it states one licence everywhere, and then the unpacked tree with
# check_installed_tree.sh. (lintian checks it against Debian's rules in scripts/test.sh.)
# Usage: check_deb.sh PACKAGE.deb
set -euo pipefail
deb="${1:?usage: check_deb.sh PACKAGE.deb}"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

version="$(dpkg-deb -f "$deb" Version)"
arch="$(dpkg-deb -f "$deb" Architecture)"
[ "$(dpkg-deb -f "$deb" Package)" = velmora ] || fail "package name is $(dpkg-deb -f "$deb" Package)"
[ "$(basename "$deb")" = "velmora_${version}_${arch}.deb" ] || fail "file name $(basename "$deb") is not velmora_${version}_${arch}.deb"

# Files and links only: the folders of the prefix are shared with every other package.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|' | LC_ALL=C sort > "$work/files"
if ! diff -u "$here/expected-files.txt" "$work/files"; then
    fail "the file list differs from expected-files.txt (- expected, + packaged)"
fi

depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
# Found by running the installed program (README): the libraries it links, the QML modules
# and the fonts it loads.
for p in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6qml6 libqt6quick6 libqt6quickcontrols2-6 \
         qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates \
         qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript \
         qml6-module-qtqml qml6-module-qtqml-models qml6-module-qt-labs-folderlistmodel \
         fonts-noto-color-emoji fonts-material-design-icons-iconfont; do
    echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/[ (|].*//' | grep -qx "$p" || fail "Depends lacks $p"
done
echo "$depends" | grep -q -- '-dev\b' && fail "Depends names a development package"

tree="$work/unpacked"
dpkg-deb -x "$deb" "$tree"

# dpkg's count: a file's size in whole KiB rounded up, 1 KiB for each folder and link, plus 1
# for the package's DEBIAN/ folder. A link counted by its target's size made this 13.6 MB once.
counted="$(cd "$tree" && find . -printf '%y %s\n' \
    | awk '$1 == "f" {kib += int(($2 + 1023) / 1024); next} {kib += 1} END {print kib + 1}')"
installed_size="$(dpkg-deb -f "$deb" Installed-Size)"
[ "$installed_size" = "$counted" ] || fail "Installed-Size is $installed_size KiB, the files take $counted"

# Built as Debian builds programs: stripped, position-independent, with read-only relocations
# bound at start, a stack protector and the checked variants of the C library's functions.
program="$tree/usr/bin/velmora"
readelf -SW "$program" | grep -qE ' \.(symtab|debug_[a-z_]+) ' && fail "usr/bin/velmora keeps its symbols"
readelf -dW "$program" | grep -q 'FLAGS_1.*\bPIE\b' || fail "usr/bin/velmora is not position-independent"
readelf -dW "$program" | grep -q 'FLAGS_1.*\bNOW\b' || fail "usr/bin/velmora lacks BIND_NOW"
readelf -lW "$program" | grep -q 'GNU_RELRO' || fail "usr/bin/velmora lacks RELRO"
readelf -dW "$program" | grep -qE 'RPATH|RUNPATH' && fail "usr/bin/velmora has a run path"
symbols="$(readelf --dyn-syms -W "$program")"
grep -q ' __stack_chk_fail@' <<<"$symbols" || fail "usr/bin/velmora has no stack protector"
grep -qE ' __[a-z]+_chk@' <<<"$symbols" || fail "usr/bin/velmora calls no fortified function"

# Links within /usr are relative, so that they lead to the same files under any root; here they
# lead to this system's fonts, where the font packages the package depends on put them.
ln -s /usr/share/fonts "$tree/usr/share/fonts"
while IFS= read -r link; do
    case "$(readlink "$link")" in
        /*) fail "${link#"$tree"} is an absolute link" ;;
    esac
    [ -e "$link" ] || fail "${link#"$tree"} leads nowhere: $(readlink "$link")"
done < <(find "$tree/usr" -type l ! -path "$tree/usr/share/fonts")

# One licence: the MIT text of LICENSE is the copyright file's, the metainfo's and the one
# quoted in the terms of use (which write its capitals in small letters, as its headings are
# the lines in capitals), with the same copyright holder.
license="$here/../../LICENSE"
copyright="$tree/usr/share/doc/velmora/copyright"
terms="$tree/usr/share/velmora/terms-of-use.txt"
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "the copyright file is not in the machine-readable format"
awk '/^License: Expat$/ {n = NR} {line[NR] = $0} END {for (i = n + 1; i <= NR; i++) print line[i]}' "$copyright" \
    | sed 's/^ //; s/^\.$//' >"$work/copyright-license"
sed -n '/^Permission/,$p' "$license" | diff -u - "$work/copyright-license" \
    || fail "the copyright file's Expat text differs from LICENSE"
holder="$(sed -n 's/^Copyright (c) //p' "$license")"
grep -qx "Copyright: $holder" "$copyright" || fail "the copyright file does not name $holder"
grep -qx "Copyright © $holder." "$terms" || fail "the terms of use do not name $holder"
grep -q '<project_license>MIT</project_license>' "$tree/usr/share/metainfo/org.velmora.Velmora.metainfo.xml" \
    || fail "the metainfo names another licence"
lowercase_words() { tr '\n' ' ' | tr -s ' ' | tr '[:upper:]' '[:lower:]'; }
terms_text="$(lowercase_words <"$terms")"
while IFS= read -r sentence; do
    [[ "$terms_text" == *"$sentence"* ]] || fail "the terms of use lack the licence's words: $sentence"
done < <(sed -n '/^Permission/,$p' "$license" | lowercase_words | sed 's/\. /.\n/g; s/ *$//')

bash "$here/check_installed_tree.sh" "$tree/usr" no-traces || fail "the unpacked tree failed its checks"

if [ "$failures" -ne 0 ]; then
    echo "package check: $failures failure(s)"
    exit 1
fi
echo "package checked: $deb"
