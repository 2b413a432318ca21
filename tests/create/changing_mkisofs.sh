#!/bin/sh
# Stands in for genisoimage in the create page's tests: runs the real one
# ($ORVANE_REAL_MKISOFS) with the arguments given and changes the source
# $CHANGE_FILE as $CHANGE_MODE says:
#   grow-before   appends to it, then runs the tool
#   replace       puts another file of the same size in its place first
#   remove        removes it first
#   grow-during   appends to it once the tool writes the image
#   shrink-during cuts it to one byte once the tool writes the image
out=""
for arg in "$@"; do
    if [ "$prev" = "-o" ]; then out="$arg"; fi
    prev="$arg"
done
case "$CHANGE_MODE" in
grow-before)
    printf 'grown' >> "$CHANGE_FILE"
    exec "$ORVANE_REAL_MKISOFS" "$@" ;;
replace)
    head -c "$(stat -c %s "$CHANGE_FILE")" /dev/zero > "$CHANGE_FILE.new"
    mv -f "$CHANGE_FILE.new" "$CHANGE_FILE"
    exec "$ORVANE_REAL_MKISOFS" "$@" ;;
remove)
    rm -f "$CHANGE_FILE"
    exec "$ORVANE_REAL_MKISOFS" "$@" ;;
esac
"$ORVANE_REAL_MKISOFS" "$@" &
tool=$!
# The tool has looked at every source once it writes; it then reads them in turn.
while [ ! -s "$out" ] && kill -0 "$tool" 2>/dev/null; do sleep 0.01; done
case "$CHANGE_MODE" in
grow-during) printf 'grown while read' >> "$CHANGE_FILE" ;;
shrink-during) truncate -s 1 "$CHANGE_FILE" ;;
esac
wait "$tool"
