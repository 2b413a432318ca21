#!/bin/sh
# Stands in for genisoimage: starts the image file, reports a tenth done and
# then works on for a minute, so that Stop meets a running build.
out=
while [ $# -gt 0 ]; do
    if [ "$1" = -o ]; then
        out="$2"
    fi
    shift
done
printf 'part' > "$out"
echo " 10.00% done, estimate finish Sat Dec 12 20:49:28 2026"
exec sleep 60
