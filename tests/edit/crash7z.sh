#!/bin/sh
# Stands in for 7-Zip: the listing works, the unpacking crashes part way.
if [ "$1" = x ]; then
    kill -SEGV $$
fi
exec 7zz "$@"
