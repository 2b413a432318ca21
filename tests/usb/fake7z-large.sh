#!/bin/sh
# 7-Zip listing an image that holds a file of 4 GiB, as "7zz l -slt" prints it.
# Unpacking is refused: the write must stop before it gets that far.
if [ "$1" != "l" ]; then
    echo "unexpected unpack" >&2
    exit 2
fi
cat <<'LIST'

7-Zip (z) 22.01 (x64) : Copyright (c) 1999-2022 Igor Pavlov : 2022-07-15

Scanning the drive for archives:
1 file, 4294969344 bytes (4097 MiB)

Listing archive: big.iso

--
Path = big.iso
Type = Iso

----------
Path = sources
Folder = +
Size = 0

Path = sources/install.wim
Folder = -
Size = 4294967296

LIST
