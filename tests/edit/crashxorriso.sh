#!/bin/sh
# Stands in for xorriso: reports and saves work, the unpacking crashes.
for word in "$@"; do
    if [ "$word" = -osirrox ]; then
        kill -SEGV $$
    fi
done
exec xorriso "$@"
