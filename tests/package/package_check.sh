#!/usr/bin/env bash
# Builds the Debian package from a build folder, installs it into a fresh root
# and checks what a desktop needs: the launcher on PATH and the program with its
# tool links, the menu entry, the icons and the software-centre metadata (each
# with its validator), the dependencies, and that the menu entry's command runs.
#
#   package_check.sh BUILD_FOLDER
#
# Exits 77 (skipped) when cpack, dpkg or a validator is missing.
set -uo pipefail

build=$(readlink -f "$1")
for tool in cpack dpkg-deb desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /tmp/orvane-package-XXXXXX)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# --- Build ---------------------------------------------------------------
if ! (cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack could not build the package"
    exit 1
fi
deb=$(find "$work/out" -maxdepth 1 -name 'orvane_*.deb' | head -n1)
[[ -n $deb ]] || { echo "FAIL: no orvane_*.deb was made"; exit 1; }
echo "built $(basename "$deb") ($(du -k "$deb" | cut -f1) KB)"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in libqt6widgets6 qt6-qpa-plugins 7zip genisoimage xorriso wodim dosfstools syslinux mtools; do
    grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "the package does not depend on $package"
done

# --- Install into a fresh root -------------------------------------------
root=$work/root
if [[ $(id -u) -eq 0 ]]; then
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
    touch "$root/var/lib/dpkg/status"
    # The fresh root holds none of the dependencies, hence --force-depends.
    dpkg --root="$root" --log=/dev/null --force-depends -i "$deb" >"$work/dpkg.log" 2>&1 ||
        { cat "$work/dpkg.log"; fail "dpkg could not install the package"; }
else
    dpkg-deb -x "$deb" "$root"
fi

usr=$root/usr
[[ -L $usr/bin/orvane && $(readlink "$usr/bin/orvane") == ../lib/orvane/orvane ]] ||
    fail "bin/orvane is not the launcher link to lib/orvane/orvane"
[[ -x $usr/lib/orvane/orvane && ! -L $usr/lib/orvane/orvane ]] || fail "lib/orvane/orvane is missing"
for link in 7z/7z=7zz cdrtools/cdrecord=wodim cdrtools/readcd=readom cdrtools/mkisofs=genisoimage xorriso/xorriso=xorriso; do
    path=$usr/lib/orvane/${link%%=*}
    target=$(readlink "$path")
    [[ -L $path && $(basename "$target") == "${link##*=}" ]] ||
        fail "lib/orvane/${link%%=*} is not a link to ${link##*=}"
done

desktop=$usr/share/applications/orvane.desktop
if [[ -f $desktop ]]; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects orvane.desktop"
    grep -qx 'MimeType=application/x-cd-image;application/x-iso9660-image;' "$desktop" ||
        fail "the menu entry does not open ISO images"
else
    fail "share/applications/orvane.desktop is missing"
fi

metainfo=$(find "$usr/share/metainfo" -name '*.metainfo.xml' 2>/dev/null | head -n1)
if [[ -n $metainfo ]]; then
    appstreamcli validate --no-net --explain "$metainfo" ||
        fail "appstreamcli rejects $(basename "$metainfo")"
    grep -q '<screenshot' "$metainfo" || fail "the AppStream file has no screenshot"
    grep -q '<launchable type="desktop-id">orvane.desktop</launchable>' "$metainfo" ||
        fail "the AppStream file does not name the menu entry"
else
    fail "share/metainfo holds no AppStream file"
fi

icons=$usr/share/icons/hicolor
for side in 16 22 24 32 48 64 128 256 512; do
    png=$icons/${side}x${side}/apps/orvane.png
    if [[ -f $png ]]; then
        size=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
        [[ $size == "${side}x${side}" ]] || fail "icon ${side}x${side} is $size"
    else
        fail "icon ${side}x${side} is missing"
    fi
done
grep -q '<svg' "$icons/scalable/apps/orvane.svg" 2>/dev/null || fail "the scalable icon is missing"

# --- The menu entry's command runs ---------------------------------------
exec_line=$(sed -n 's/^Exec=//p' "$desktop" 2>/dev/null)
command=${exec_line%% *}
program=$usr/bin/$command
version=$(env -u DISPLAY -u QT_QPA_PLATFORM "$program" --version 2>/dev/null)
[[ $version == "orvane "* ]] || fail "\"$command --version\" printed: $version"
# The command line answers without a display.
env -u DISPLAY -u QT_QPA_PLATFORM "$program" --help 2>&1 | grep -q '^Usage: orvane' ||
    fail "\"$command --help\" does not answer without a display"

man=$usr/share/man/man1/orvane.1.gz
if [[ -f $man ]]; then
    gzip -t "$man" || fail "the manual page is not a good gzip file"
    zcat "$man" | grep -q '^\.SH EXIT STATUS' || fail "the manual page lacks its exit statuses"
    if command -v man >/dev/null; then
        MANWIDTH=80 man -l "$man" 2>&1 >/dev/null | grep -q . && fail "man warns about the page"
    fi
else
    fail "share/man/man1/orvane.1.gz is missing"
fi

home=$work/home
mkdir -p "$home"
as_user=()
if [[ $(id -u) -eq 0 ]]; then
    chown 65534:65534 "$home"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
"${as_user[@]}" env HOME="$home" XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=offscreen "$program" \
    >"$work/run.log" 2>&1 &
pid=$!
sleep 2
if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
    wait "$pid"
    code=$?
    [[ $code -eq 0 ]] || fail "the installed program ended with $code on SIGTERM"
else
    wait "$pid"
    fail "the installed program did not keep running: $(head -c 2000 "$work/run.log")"
fi

# --- apt-get can install it on this Debian, dependencies and all ----------
policy=$(apt-cache policy 7zip 2>/dev/null)
if [[ $(id -u) -eq 0 && $policy == *"Candidate: "[0-9]* ]]; then
    apt-get install --simulate -q "$deb" >"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log"; fail "apt-get cannot install the package"; }
    grep -q '^Inst orvane ' "$work/apt.log" || grep -q 'orvane is already' "$work/apt.log" ||
        fail "apt-get would not install orvane: $(tail -n 5 "$work/apt.log")"
else
    echo "apt-get check skipped: not root or no package lists"
fi

if [[ $failures -ne 0 ]]; then
    echo "$failures failures"
    exit 1
fi
echo "package: all checks passed"
