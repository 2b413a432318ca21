#!/bin/sh
# Stands in for 7-Zip: an unpacking starts only after SLOW7Z_DELAY seconds,
# so that the edit page's changes meet a running unpacking.
if [ "$1" = x ]; then
    sleep "${SLOW7Z_DELAY:-2}"
fi
exec 7zz "$@"
