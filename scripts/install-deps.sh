#!/usr/bin/env bash
# Installs the Debian 12 packages Orvane needs that are missing.
#   scripts/install-deps.sh          what building and running need
#   scripts/install-deps.sh --tests  also what the tests need
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config ccache
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev libudev-dev libssl-dev
    fonts-dejavu-core
    # names in Chinese, Japanese and Korean
    fonts-wqy-microhei
    # the tools Orvane drives
    7zip genisoimage wodim
    # the edit page's save (boot records, hybrid MBR/GPT, appended partitions)
    xorriso
    # USB sticks: file systems and the BIOS boot code (syslinux-common also
    # brings memdisk for images that boot from an emulated diskette)
    dosfstools ntfs-3g exfatprogs syslinux syslinux-common mtools
    # GRUB loaders made for sticks of GRUB images (only the files; nothing is
    # installed onto this machine's own disks)
    grub-common grub-pc-bin grub-efi-amd64-bin
    # unmounting and mounting a stick, and partitioning the test disks
    mount fdisk
)
if [[ "${1:-}" == "--tests" ]]; then
    packages+=(
        # offscreen and real-window screenshots
        xvfb xauth imagemagick
        # boot fixtures and boot checks
        isolinux qemu-system-x86 ovmf
        # formatting through the UDisks2 daemon on a private system bus, with
        # polkit answering as the tests' rules say; parts run as another user
        udisks2 udev dbus-daemon polkitd util-linux
        # UDF images as mkudffs makes them
        udftools
        # a stick's file system that ignores case (the kernel here has no exFAT)
        exfat-fuse
        # the program under a real window manager, driven like a person
        openbox xdotool
        # the Debian package and its validators
        dpkg-dev desktop-file-utils appstream
    )
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
    sudo=()
elif command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
else
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Run this script as root (su -c '$0 $*'), or install them with apt-get as root." >&2
    exit 1
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
