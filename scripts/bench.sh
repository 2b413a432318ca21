#!/usr/bin/env bash
# Builds the benchmarks (Release, without the tests) and runs each of them:
# the extract page opening and the edit page loading each bench image, the
# extract page extracting ticked rows, and the create page, every round paired
# with the tool alone on the same data.
#
#   scripts/bench.sh [rounds]          (3 rounds by default)
#
# The images are built on the first run and kept in $ORVANE_BENCH_DIR
# (default /tmp/orvane-bench-$UID); remove that folder to rebuild them.
set -uo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
dir=build-bench
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF || exit 1
cmake --build "$dir" -j "$(nproc)" --target bench_extract_open bench_edit_load bench_create \
    bench_editsave bench_extract_ticked ||
    exit 1
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 LANG=C.UTF-8
status=0
for case in empty-folders empty-one-folder data; do
    "$dir/bench/bench_extract_open" "$case" "$rounds" || status=1
    "$dir/bench/bench_edit_load" "$case" "$rounds" || status=1
done
"$dir/bench/bench_extract_ticked" rows "$rounds" || status=1
"$dir/bench/bench_extract_ticked" folder "$rounds" || status=1
"$dir/bench/bench_create" "$rounds" || status=1
"$dir/bench/bench_create" add "$rounds" || status=1
"$dir/bench/bench_editsave" "$rounds" || status=1
"$dir/bench/bench_editsave" "$rounds" 1 100000 || status=1
exit $status
