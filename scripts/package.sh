#!/usr/bin/env bash
# Installs what is missing and builds the Debian package velmora_<version>_<arch>.deb in
# build-pkg/ (or the folder given as $1): a Release build (no trace lines) for prefix /usr with
# Debian's build and hardening flags, installed into build-pkg/stage, the program stripped (its
# debug symbols kept apart in build-pkg/velmora.debug, not shipped), plus the files of
# packaging/debian/, and put together with dpkg's own tools as a Debian package build does.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-pkg}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"
bash "$root/scripts/install-deps.sh"
umask 022
cd "$root"

debian="$root/packaging/debian"
version="$(dpkg-parsechangelog -l "$debian/changelog" -S Version)"
project_version="$(sed -n 's/^project(Velmora VERSION \([^ ]*\) .*/\1/p' "$root/CMakeLists.txt")"
if [ "${version%-*}" != "$project_version" ]; then
    echo "packaging/debian/changelog is at $version but the project at $project_version: add an entry" >&2
    exit 1
fi

# Debian's flags, with bind-now on as well (hardening=+all); the optimisation level is theirs
# too, so Release adds only NDEBUG. PIE is the compiler's default. The installed program finds
# its libraries in the system's folders: no run path.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DVELMORA_BUILD_TESTS=OFF -DCMAKE_SKIP_INSTALL_RPATH=ON \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_CXX_FLAGS_RELEASE="-DNDEBUG" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j "$(nproc)"

stage="$build/stage"
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" >/dev/null

# Stripped as dh_strip does; the symbols stay findable by a debugger through the debug link.
program="$stage/usr/bin/velmora"
objcopy --only-keep-debug --compress-debug-sections "$program" "$build/velmora.debug"
strip --remove-section=.comment --remove-section=.note "$program"
objcopy --add-gnu-debuglink="$build/velmora.debug" "$program"

doc="$stage/usr/share/doc/velmora"
install -d "$doc" "$stage/usr/share/lintian/overrides"
install -m 644 "$debian/copyright" "$doc/copyright"
gzip -9nc "$debian/changelog" >"$doc/changelog.Debian.gz"
chmod 644 "$doc/changelog.Debian.gz"
install -m 644 "$debian/velmora.lintian-overrides" "$stage/usr/share/lintian/overrides/velmora"

# dpkg-shlibdeps and dpkg-gencontrol read debian/ in the current folder, and take the folder
# holding DEBIAN/ for the package's root. The control file gets the library dependencies and
# the Installed-Size that dpkg counts: 1 KiB per folder (DEBIAN/ among them) and per link, a
# file's size rounded up to whole KiB.
work="$build/debian-work"
rm -rf "$work"
mkdir -p "$work/debian" "$stage/DEBIAN"
cp "$debian/control" "$debian/changelog" "$work/debian/"
(cd "$work" && dpkg-shlibdeps -Tdebian/velmora.substvars -e"$program" \
    && dpkg-gencontrol -pvelmora -P"$stage" -Tdebian/velmora.substvars)
(cd "$stage" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | LC_ALL=C sort -z | xargs -0 md5sum) \
    >"$stage/DEBIAN/md5sums"
chmod 644 "$stage/DEBIAN/md5sums"

rm -f "$build"/velmora_*.deb
deb="$build/velmora_${version}_$(dpkg --print-architecture).deb"
SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -l "$debian/changelog" -S Timestamp)" \
    dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
ls "$deb"
