#!/usr/bin/env bash
# Installs what is missing, builds Velmora and runs every test: the whole suite (with the
# black-box smoke test, tests/blackbox, which drives the built program under Xvfb), then the
# Debian package (scripts/package.sh) with a check of its file list, its Depends line and the
# unpacked program, then the calendar core's tests again under AddressSanitizer and UBSan.
#
# Everything runs with HOME pointing at a new empty folder (each test program gets a home of
# its own beneath tests/support/run_isolated.sh as well), and the run fails if anything was
# created in the caller's real home folder meanwhile.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen

real_home="${HOME:-}"
run_home="$(mktemp -d "${TMPDIR:-/tmp}/velmora-test-home.XXXXXXXX")"
listing_before="$(mktemp)"
listing_after="$(mktemp)"
trap 'rm -rf "$run_home" "$listing_before" "$listing_after"' EXIT
# What the real home holds, leaving out this checkout (its build folders are expected).
list_real_home() {
    [ -n "$real_home" ] && [ -d "$real_home" ] && [ "$real_home" != / ] || return 0
    find "$real_home" -xdev -maxdepth 6 \( -path "$root" -o -path "$run_home" \) -prune -o -print 2>/dev/null | LC_ALL=C sort
}
list_real_home > "$listing_before"
export HOME="$run_home"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME

bash "$root/scripts/build.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure -j 2

bash "$root/scripts/package.sh" "$root/build-pkg" >/dev/null
bash "$root/tests/package/check_deb.sh" "$(ls "$root"/build-pkg/velmora_*.deb)"
# Debian's rules: an error or a warning fails the run; informational tags are shown.
lintian --display-info --fail-on error,warning "$(ls "$root"/build-pkg/velmora_*.deb)"

asan="$root/build-asan"
cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON >/dev/null
# The test programs labelled "core"; a program that also runs under other zones is listed
# once per zone as <program>@<zone>.
targets=$(ctest --test-dir "$asan" -L core -N 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: \([^@ ]*\).*/\1/p' | sort -u)
if [ -n "$targets" ]; then
    # shellcheck disable=SC2086
    cmake --build "$asan" -j "$(nproc)" --target $targets
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir "$asan" -L core --output-on-failure -j 2
fi

list_real_home > "$listing_after"
created="$(LC_ALL=C comm -13 "$listing_before" "$listing_after")"
if [ -n "$created" ]; then
    echo "FAILED: the run created these in the real home folder $real_home:" >&2
    echo "$created" | head -n 40 >&2
    exit 1
fi
echo "All tests passed; nothing was created in $real_home."
