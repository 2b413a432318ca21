# Pieces shared by the wodim stand-ins; sourced, not run.

record_args() {
    if [ -n "$ORVANE_FAKE_ARGS" ]; then
        : > "$ORVANE_FAKE_ARGS"
        for arg in "$@"; do
            printf '%s\n' "$arg" >> "$ORVANE_FAKE_ARGS"
        done
    fi
}

# Each scan adds a line to $ORVANE_FAKE_SCANS and takes $ORVANE_FAKE_SCAN_DELAY
# seconds when those are set.
scanbus() {
    [ -n "$ORVANE_FAKE_SCANS" ] && echo scan >> "$ORVANE_FAKE_SCANS"
    [ -n "$ORVANE_FAKE_SCAN_DELAY" ] && sleep "$ORVANE_FAKE_SCAN_DELAY"
    if [ -n "$ORVANE_FAKE_SCANBUS" ]; then
        cat "$ORVANE_FAKE_SCANBUS"
        return
    fi
    echo "scsibus1:"
    printf "\t1,0,0\t  100) 'VENDORX' 'DVD WRITER 123 ' '1.00' Removable CD-ROM\n"
    printf "\t1,1,0\t  101) 'VENDORY' 'BD COMBO 9      ' '2.10' Removable CD-ROM\n"
    for target in 2 3 4 5 6 7; do
        printf "\t1,%s,0\t  10%s) *\n" "$target" "$target"
    done
}

# A drive scan works with every stand-in; only burning differs.
answer_scan() {
    case " $* " in
    *" -scanbus "*)
        scanbus
        exit 0 ;;
    esac
}

burn_header() {
    echo "wodim: Operation not permitted. Warning: Cannot raise RLIMIT_MEMLOCK limits."
    echo "TOC Type: 1 = CD-ROM"
    echo "scsidev: '1,0,0'"
    echo "scsibus: 1 target: 0 lun: 0"
    echo "Linux sg driver version: 3.5.36"
    echo "Wodim version: 1.1.11"
    echo "SCSI buffer size: 64512"
    echo "Device type    : Removable CD-ROM"
    echo "Vendor_info    : 'VENDORX '"
    echo "Identifikation : 'DVD WRITER 123  '"
    echo "Revision       : '1.00'"
    echo "Device seems to be: Generic mmc2 DVD-R/DVD-RW."
    echo "Driver flags   : MMC-3 SWABAUDIO BURNFREE "
    echo "Supported modes: TAO PACKET SAO"
}

# Progress is rewritten in place with a carriage return, as wodim does.
track_progress() {
    printf 'Track 01: %4d of %4d MB written (fifo 100%%) [buf  99%%]  16.0x.\r' "$1" "$2"
}
