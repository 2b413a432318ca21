# Pieces shared by the readom stand-ins; sourced, not run.
# Sets $file to the value of -f= (or f=) and records the arguments to
# $ORVANE_FAKE_ARGS when that is set.
parse_args() {
    file=
    if [ -n "$ORVANE_FAKE_ARGS" ]; then
        : > "$ORVANE_FAKE_ARGS"
    fi
    for arg in "$@"; do
        [ -n "$ORVANE_FAKE_ARGS" ] && printf '%s\n' "$arg" >> "$ORVANE_FAKE_ARGS"
        case "$arg" in
        -f=*) file=${arg#-f=} ;;
        f=*) file=${arg#f=} ;;
        esac
    done
}

# Creates the output file as readom does before it reads; exits like readom
# (errno as exit code) when the file cannot be created.
open_output() {
    # A subshell: a failed redirection would end the script itself.
    if ! (: > "$file") 2>/dev/null; then
        echo "readom: Permission denied. Cannot open '$file'."
        exit 13
    fi
}

read_header() {
    echo "Capacity: $1 Blocks = $(($1 * 2)) kBytes = $(($1 * 2 / 1024)) MBytes = $(($1 * 2 / 1000)) prMB"
    echo "Sectorsize: 2048 Bytes"
    echo "Copy from SCSI (1,0,0) disk to file '$file'"
    echo "end:    $1"
}

# Address lines are rewritten in place with a carriage return.
read_progress() {
    printf 'addr: %8d cnt: 64\r' "$1"
    [ -e "$file" ] && printf 'x' >> "$file"
}

# The file a read leaves for $1 sectors: whole, or as $ORVANE_FAKE_OUTPUT
# says for a readom that ends with 0 without its work: "none" (no file),
# "empty" or "half".
finish_output() {
    case "$ORVANE_FAKE_OUTPUT" in
    none) rm -f "$file" ;;
    empty) : > "$file" ;;
    half) truncate -s $(($1 * 1024)) "$file" ;;
    *) truncate -s $(($1 * 2048)) "$file" ;;
    esac
}
