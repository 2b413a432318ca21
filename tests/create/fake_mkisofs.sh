#!/bin/sh
# Stands in for genisoimage in the create page's tests. Writes a few bytes to
# the file after -o, prints two progress lines and then, by FAKE_MKISOFS_MODE:
#   fail  - says it failed and exits with 5
#   hang  - stays until it is terminated
#   wait  - stays until the file FAKE_MKISOFS_GO exists, then exits with 0
#   large - refuses a file of 4 GiB as genisoimage does and exits with 1
#   (else) exits with 0
# FAKE_MKISOFS_RECORD, when set, names a file that receives the arguments.
out=""
for arg in "$@"; do
    if [ "$prev" = "-o" ]; then out="$arg"; fi
    prev="$arg"
done
if [ -n "$FAKE_MKISOFS_RECORD" ]; then printf '%s\n' "$@" > "$FAKE_MKISOFS_RECORD"; fi
[ -n "$out" ] && printf 'partial image' > "$out"
echo " 12.34% done, estimate finish Sat Dec 12 20:49:28 2026"
echo " 25.00% done, estimate finish Sat Dec 12 20:49:30 2026"
case "$FAKE_MKISOFS_MODE" in
fail)
    echo "genisoimage: Input/output error. cannot fwrite 32768*1"
    exit 5 ;;
hang)
    exec sleep 120 ;;
wait)
    while [ ! -e "$FAKE_MKISOFS_GO" ]; do sleep 0.05; done
    exit 0 ;;
large)
    echo "File big.bin is larger than 4GiB-1."
    echo "-allow-limited-size was not specified. There is no way do represent this file size. Aborting."
    exit 1 ;;
esac
exit 0
