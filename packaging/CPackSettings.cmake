# `cpack -G DEB` in the build folder: a Debian package installed under /usr.
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR "The Orvane developers")
set(CPACK_PACKAGE_CONTACT "The Orvane developers <orvane@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Burn, extract, create, edit and copy ISO disc images")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvane works with ISO 9660 disc images from one window: it burns an image to a CD or\n\
DVD or writes it to a bootable USB stick, extracts files from an image, creates a new\n\
image, edits an image and keeps it bootable, and copies a disc into an image file.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://orvane.example.org/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries are found by dpkg-shlibdeps (package dpkg-dev) where it is
# installed; the programs Orvane runs and the pieces Qt loads at run time are named here.
find_program(ORVANE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ORVANE_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(orvane_libraries "")
else()
    set(orvane_libraries "libc6, libstdc++6, libqt6core6, libqt6gui6, libqt6widgets6, libqt6dbus6, \
libudev1, libssl3, ")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "${orvane_libraries}qt6-qpa-plugins, 7zip, genisoimage, xorriso, wodim, dosfstools, ntfs-3g, exfatprogs, syslinux, \
syslinux-common, mtools, grub-common, grub-pc-bin, grub-efi-amd64-bin, mount, fonts-dejavu-core, \
fonts-wqy-microhei | fonts-noto-cjk")
# Formatting a stick without root goes through the UDisks2 service.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udisks2")
include(CPack)
