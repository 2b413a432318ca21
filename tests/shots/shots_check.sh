#!/usr/bin/env bash
# Renders every screen at scale 1 and 2 and checks that each came out at its
# size: the pictures' sharp twins make the second twice as large, not blurred.
#   shots_check.sh ORVANE_SHOTS [KEEP_FOLDER]
set -uo pipefail
shots=$1
keep=${2:-}
work=$(mktemp -d /tmp/orvane-shots-check-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $3*256+$4 "x" $7*256+$8}'; }
for scale in 1 2; do
    out=$work/scale-$scale
    QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=$scale "$shots" "$out" >"$work/log-$scale" 2>&1 ||
        { echo "FAIL: orvane_shots at scale $scale"; cat "$work/log-$scale"; exit 1; }
    for name in home page-extract-filled page-edit-filled page-create-filled page-burn page-copy; do
        want=$((860 * scale))x$((580 * scale))
        got=$(png_size "$out/$name.png" 2>/dev/null)
        [[ $got == "$want" ]] || { echo "FAIL: $name at scale $scale is $got, not $want"; failures=$((failures + 1)); }
    done
    want=$((420 * scale))x$((188 * scale))
    got=$(png_size "$out/message.png" 2>/dev/null)
    [[ $got == "$want" ]] || { echo "FAIL: message at scale $scale is $got, not $want"; failures=$((failures + 1)); }
    [[ -n $keep ]] && mkdir -p "$keep" && cp -r "$out" "$keep/"
done
[[ $failures -eq 0 ]] && echo "screens rendered at scale 1 and 2"
exit $((failures > 0))
