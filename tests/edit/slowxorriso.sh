#!/bin/sh
# Stands in for xorriso's save: starts the image file, reports a tenth done and
# then works on for a minute, so that Stop meets a running build.
out=
while [ $# -gt 0 ]; do
    if [ "$1" = -o ]; then
        out="$2"
    elif [ "$1" = -outdev ]; then
        out="${2#stdio:}"
    fi
    shift
done
printf 'part' > "$out"
echo "xorriso : UPDATE :  10.00% done"
exec sleep 60
