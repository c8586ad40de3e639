#!/usr/bin/env bash
# Installs what is missing, builds Velmora and runs every test: the whole suite (with the
# black-box smoke test, tests/blackbox, which drives the built program under Xvfb), then the
# Debian package (scripts/package.sh) with a check of its file list, its Depends line and the
# unpacked program, then the calendar core's tests again under AddressSanitizer and UBSan.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen

bash "$root/scripts/build.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure -j 2

bash "$root/scripts/package.sh" "$root/build-pkg" >/dev/null
bash "$root/tests/package/check_deb.sh" "$(ls "$root"/build-pkg/velmora_*.deb)"
# Debian's rules: an error or a warning fails the run; informational tags are shown.
lintian --display-info --fail-on error,warning "$(ls "$root"/build-pkg/velmora_*.deb)"

asan="$root/build-asan"
cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON >/dev/null
targets=$(ctest --test-dir "$asan" -L core -N 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: //p')
if [ -n "$targets" ]; then
    # shellcheck disable=SC2086
    cmake --build "$asan" -j "$(nproc)" --target $targets
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir "$asan" -L core --output-on-failure -j 2
fi
