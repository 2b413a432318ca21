#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal
# build and an AddressSanitizer + UndefinedBehaviorSanitizer build.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests || exit 1

jobs=$(nproc)
status=0
# run_suite DIR "CTEST ARGS" CMAKE ARGS...
run_suite() {
    local dir=$1 ctest_args=$2
    shift 2
    echo "=== $dir: configure and build"
    cmake -S . -B "$dir" -G Ninja "$@" || return 1
    cmake --build "$dir" -j "$jobs" || return 1
    echo "=== $dir: tests"
    # shellcheck disable=SC2086
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" $ctest_args
}

run_suite build "" -DCMAKE_BUILD_TYPE=Debug || status=1
# Once is enough for the tests labelled "slow" (they write gigabytes through
# genisoimage), "boot" (images started in QEMU under software emulation),
# "desktop" (the real program under a window manager) and "package" (the .deb).
run_suite build-asan "-LE slow|boot|desktop|package" -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON \
    -DORVANE_BUILD_BENCH=OFF || status=1

if [[ $status -ne 0 ]]; then
    echo "Some tests failed." >&2
fi
exit $status
