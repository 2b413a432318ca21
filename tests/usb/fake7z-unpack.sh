#!/bin/sh
# 7-Zip whose listing is the real one ($ORVANE_REAL_7Z) and whose unpacking
# goes as $ORVANE_FAKE_UNPACK says:
#   fail     the image cannot be opened (exit 2)
#   nothing  exits 0 without writing a file
#   short    unpacks, then cuts the largest file short, exits 0
#   slow     unpacks after $ORVANE_FAKE_DELAY seconds (default 30)
#   slowlist lists after $ORVANE_FAKE_DELAY seconds
case "$1" in
l)
    [ "$ORVANE_FAKE_UNPACK" = slowlist ] && sleep "${ORVANE_FAKE_DELAY:-30}"
    exec "$ORVANE_REAL_7Z" "$@" ;;
esac
out=
for arg in "$@"; do
    case "$arg" in
    -o*) out=${arg#-o} ;;
    esac
done
case "$ORVANE_FAKE_UNPACK" in
fail)
    echo "ERROR: $out : Can not open the file as archive" >&2
    exit 2 ;;
nothing)
    echo "Everything is Ok"
    exit 0 ;;
slow)
    echo "  0% 1"
    sleep "${ORVANE_FAKE_DELAY:-30}"
    exec "$ORVANE_REAL_7Z" "$@" ;;
short)
    "$ORVANE_REAL_7Z" "$@" || exit $?
    biggest=$(find "$out" -type f -printf '%s %p\n' | sort -n | tail -n 1 | cut -d' ' -f2-)
    truncate -s 100 "$biggest"
    exit 0 ;;
esac
exec "$ORVANE_REAL_7Z" "$@"
