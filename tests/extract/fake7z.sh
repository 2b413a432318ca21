#!/bin/sh
# Stands in for 7-Zip in the extract page tests; everything not asked for
# below goes to the real 7zz.
#   FAKE7Z_LISTING=file  "l" prints that file as its listing instead
#   FAKE7Z_HOLD=n        with FAKE7Z_LISTING: waits n seconds before the
#                        closing separator and the summary line
#   FAKE7Z_CRASH=1       "x" writes part of a file into the -o folder and dies
#                        of a segmentation fault
#   FAKE7Z_SLOW=1        "x" writes part of a file into the -o folder, prints
#                        progress the way 7zz does (backspaces) and then hangs
#   FAKE7Z_SWAP=a:b:c    "x" first moves folder a to b and puts a link to c
#                        where a was, as someone racing the extraction would
case "$1" in
l)
    if [ -n "$FAKE7Z_LISTING" ]; then
        if [ -n "$FAKE7Z_HOLD" ]; then
            head -n -2 "$FAKE7Z_LISTING"
            sleep "$FAKE7Z_HOLD"
            tail -n 2 "$FAKE7Z_LISTING"
        else
            cat "$FAKE7Z_LISTING"
        fi
        exit 0
    fi
    ;;
x)
    if [ -n "$FAKE7Z_CRASH" ]; then
        for arg in "$@"; do
            case "$arg" in -o*) out="${arg#-o}" ;; esac
        done
        mkdir -p "$out" && head -c 4096 /dev/zero > "$out/partial.bin"
        kill -SEGV $$
    fi
    if [ -n "$FAKE7Z_SWAP" ]; then
        from=${FAKE7Z_SWAP%%:*}
        rest=${FAKE7Z_SWAP#*:}
        mv "$from" "${rest%%:*}" && ln -s "${rest#*:}" "$from" || exit 99
    fi
    if [ -n "$FAKE7Z_SLOW" ]; then
        for arg in "$@"; do
            case "$arg" in -o*) out="${arg#-o}" ;; esac
        done
        mkdir -p "$out" && head -c 4096 /dev/zero > "$out/partial.bin"
        printf '\nExtracting archive: slow.iso\n'
        printf '  3%% 1 - partial.bin\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b' >&2
        exec sleep 120
    fi
    ;;
esac
exec 7zz "$@"
