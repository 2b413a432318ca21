#!/usr/bin/env bash
# The real program on a real X server, driven like a person with xdotool:
# every task opens from its tile and Escape brings the home window back; a
# message box and the about dialog close with one click, 20 times of 20, also
# when the dialog opens under the pointer; the x button, Escape, Exit and
# SIGTERM end the program without leaving a staging folder; stale folders go at
# start; nothing is printed.
#
#   desktop_session.sh ORVANE_BINARY [openbox|none]
#
# Exits 77 (skipped) when Xvfb, xdotool, ImageMagick or the window manager is missing.
set -uo pipefail

orvane=$(readlink -f "$1")
wm=${2:-openbox}
rounds=20

for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
if [[ $wm != none ]] && ! command -v "$wm" >/dev/null; then
    echo "SKIP: $wm is not installed"
    exit 77
fi

work=$(mktemp -d /tmp/orvane-desktop-XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# A desktop user is not root: as root, the program runs as nobody, from a copy
# that user may run whatever the build folder's permissions (its tools are then
# found on PATH).
install -D -m 755 "$orvane" "$work/bin/orvane"
orvane=$work/bin/orvane
home=$work/home
mkdir -p "$home" "$work/runtime"
as_user=()
if [[ $(id -u) -eq 0 ]]; then
    chown 65534:65534 "$home" "$work/runtime"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
chmod 700 "$work/runtime"
staging=$home/.local/share/orvane/staging

Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -ac 5>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")

if [[ $wm != none ]]; then
    "$wm" >"$work/wm.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do xdotool get_desktop >/dev/null 2>&1 && break; sleep 0.1; done
fi

app_pid=
start_program() {
    "${as_user[@]}" env HOME="$home" XDG_CONFIG_HOME="$home/.config" \
        XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$work/runtime" \
        QT_QPA_PLATFORM=xcb DISPLAY="$DISPLAY" "$orvane" "$@" >>"$work/out.log" 2>&1 &
    app_pid=$!
    pids+=($app_pid)
}

# The visible top-level windows titled Orvane, one "id width height x y" line each.
windows() {
    local id
    for id in $(xdotool search --onlyvisible --name '^Orvane$' 2>/dev/null); do
        unset WIDTH HEIGHT X Y
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)"
        [[ -n ${WIDTH:-} ]] && echo "$id $WIDTH $HEIGHT $X $Y"
    done
}

# Waits until a window of that size is shown (or, with "gone", no longer); sets WX, WY.
wait_window() {
    local width=$1 height=$2 want=${3:-shown} line
    for _ in $(seq 100); do
        line=$(windows | awk -v w="$width" -v h="$height" '$2 == w && $3 == h' | head -n1)
        if [[ $want == shown && -n $line ]]; then
            read -r _ _ _ WX WY <<<"$line"
            return 0
        fi
        [[ $want == gone && -z $line ]] && return 0
        sleep 0.1
    done
    return 1
}

home_window() {
    wait_window 860 580 || return 1
    HX=$WX
    HY=$WY
}

click_at() { xdotool mousemove "$1" "$2" click 1; }
# A spot on the title band that nothing reacts to, so no tile shows its hover look.
rest_pointer() { xdotool mousemove $((HX + 450)) $((HY + 90)); sleep 0.2; }
snapshot() { import -silent -window root -crop 860x580+$HX+$HY png:- | md5sum | cut -d' ' -f1; }

alive() { kill -0 "$app_pid" 2>/dev/null; }

wait_exit() {
    local code
    for _ in $(seq 100); do
        if ! alive; then
            wait "$app_pid"
            code=$?
            return "$code"
        fi
        sleep 0.1
    done
    return 124
}

areas() { find "$staging" -mindepth 1 -maxdepth 1 -type d -regex '.*/[0-9]+-[0-9]+' 2>/dev/null | wc -l; }

# --- Run 1: tiles, Escape, dialogs, the x button -----------------------------
start_program
home_window || { echo "FAIL: the home window did not appear"; cat "$work/out.log"; exit 1; }
rest_pointer
home_look=$(snapshot)

# Tile centres in window coordinates; the burn tile's is above its chips.
declare -A tiles=([burn]="419 190" [extract]="747 230" [create]="309 460" [edit]="529 460"
    [copy]="747 460")
for task in burn extract create edit copy; do
    read -r tx ty <<<"${tiles[$task]}"
    click_at $((HX + tx)) $((HY + ty))
    sleep 0.5
    rest_pointer
    [[ $(snapshot) != "$home_look" ]] || fail "$task: no page opened from its tile"
    xdotool key Escape
    sleep 0.4
    alive || { fail "$task: Escape in the page ended the program"; break; }
    rest_pointer
    [[ $(snapshot) == "$home_look" ]] || fail "$task: Escape did not bring the home window back"
done
# The create page keeps its folder while it lives; a closed edit page frees its own.
[[ $(areas) -ge 1 ]] || fail "the create page made no staging folder ($(areas))"

if alive; then
    # The copy page's Eject with no drive says so in a message box; OK closes it.
    read -r tx ty <<<"${tiles[copy]}"
    click_at $((HX + tx)) $((HY + ty))
    sleep 0.5
    closed=0
    for round in $(seq "$rounds"); do
        click_at $((HX + 195 + 508 + 45)) $((HY + 107 + 147 + 13))
        if ! wait_window 420 188; then
            fail "message box $round did not open"
            break
        fi
        click_at $((WX + 165 + 45)) $((WY + 140 + 10))
        wait_window 420 188 gone && closed=$((closed + 1))
        wait_window 420 188 gone || xdotool key Escape
    done
    echo "message box closed by a click: $closed of $rounds"
    [[ $closed -eq $rounds ]] || fail "the message box ignored clicks"

    # The about dialog opens centred over the home window, under the pointer
    # already resting on its x button: no enter event comes, the click must still count.
    closed=0
    for round in $(seq "$rounds"); do
        xdotool mousemove $((HX + 220 + 391 + 14)) $((HY + 196 + 1 + 12))
        xdotool key ctrl+u
        if ! wait_window 420 188; then
            fail "about dialog $round did not open with Ctrl+U"
            break
        fi
        if [[ $WX -ne $((HX + 220)) || $WY -ne $((HY + 196)) ]]; then
            fail "about dialog $round at $WX,$WY, not centred over the home window at $HX,$HY"
            xdotool key Escape
            break
        fi
        xdotool click 1
        wait_window 420 188 gone && closed=$((closed + 1))
        wait_window 420 188 gone || xdotool key Escape
    done
    echo "about dialog opened under the pointer, closed by a click: $closed of $rounds"
    [[ $closed -eq $rounds ]] || fail "the about dialog ignored clicks"

    xdotool key Escape # leaves the copy page
    sleep 0.3
    alive || fail "Escape on the copy page ended the program"
    click_at $((HX + 831 + 14)) $((HY + 1 + 12))
    wait_exit
    code=$?
    [[ $code -eq 0 ]] || fail "the x button: exit code $code"
fi
[[ $(areas) -eq 0 ]] || fail "the x button left $(areas) staging folders"

# --- Other ways out: Escape at home, Exit, SIGTERM; stale folders at start ---
end_by() {
    local how=$1
    start_program
    home_window || { fail "$how: the home window did not appear"; return; }
    read -r tx ty <<<"${tiles[create]}"
    click_at $((HX + tx)) $((HY + ty))
    sleep 0.4
    [[ $(areas) -ge 1 ]] || fail "$how: the create page made no staging folder"
    case $how in
    escape)
        xdotool key Escape # the page
        sleep 0.3
        xdotool key Escape # the home window
        ;;
    exit) xdotool key ctrl+e ;;
    sigterm) kill -TERM "$app_pid" ;;
    esac
    wait_exit
    code=$?
    [[ $code -eq 0 ]] || fail "$how: exit code $code"
    if alive; then
        kill -KILL "$app_pid"
        wait "$app_pid" 2>/dev/null
    fi
    [[ $(areas) -eq 0 ]] || fail "$how left $(areas) staging folders"
}
if [[ $wm != none ]]; then
    for how in escape exit sigterm; do end_by "$how"; done

    # An area whose program has ended goes when the next one starts: its lock
    # names a process that no longer runs, as a killed program leaves it.
    mkdir -p "$staging/999999-1/left"
    touch "$staging/999999-1/left/big.bin"
    printf '999999\norvane\n%s\n' "$(hostname)" >"$staging/999999-1.lock"
    [[ $(id -u) -eq 0 ]] && chown -R 65534:65534 "$staging"
    start_program
    home_window || fail "stale: the home window did not appear"
    sleep 0.3
    [[ ! -e $staging/999999-1 ]] || fail "a stale staging folder was left at start"
    kill -TERM "$app_pid"
    wait_exit
fi

# Debug texts only when a logging category is switched on.
if [[ -s $work/out.log ]]; then
    fail "the program printed:"
    head -n 20 "$work/out.log"
fi

if [[ $failures -ne 0 ]]; then
    echo "$failures failures"
    exit 1
fi
echo "desktop session ($wm): all checks passed"
