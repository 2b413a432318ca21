#!/bin/sh
# Stands in for xorriso: an unpacking starts only after SLOWUNPACK_DELAY
# seconds, so that the edit page's changes meet a running unpacking.
for word in "$@"; do
    if [ "$word" = -osirrox ]; then
        sleep "${SLOWUNPACK_DELAY:-2}"
    fi
done
exec xorriso "$@"
