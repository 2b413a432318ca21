#!/bin/sh
# 7-Zip whose listing is not the image's, exiting 0 all the same, as
# $ORVANE_FAKE_LISTING says:
#   empty  the archive's own block and nothing after it
#   other  the real 7-Zip's ($ORVANE_REAL_7Z) listing of $ORVANE_OTHER_IMAGE
# Unpacking goes to the real 7-Zip: the write must stop before it gets there.
if [ "$1" != "l" ]; then
    exec "$ORVANE_REAL_7Z" "$@"
fi
case "$ORVANE_FAKE_LISTING" in
empty)
    cat <<'LIST'

7-Zip (z) 26.02 (x64) : Copyright (c) 1999-2026 Igor Pavlov : 2026-06-25

Scanning the drive for archives:
1 file, 1048576 bytes (1024 KiB)

Listing archive: image.iso

--
Path = image.iso
Type = Iso

----------
LIST
    exit 0 ;;
other)
    exec "$ORVANE_REAL_7Z" l -slt -- "$ORVANE_OTHER_IMAGE" ;;
esac
exec "$ORVANE_REAL_7Z" "$@"
