/*
 * Builds small ISO images for the USB-write tests. Each function writes a file tree under the
 * given folder with Write, turns it into an image with genisoimage through Build, and returns the
 * image's path, or an empty string with the reason in error. DuplicateNames then edits the
 * finished image's bytes so that two root entries carry one name, which genisoimage would not
 * produce itself.
 */
#include "tests/usb/UsbImages.h"

#include "tests/support/BootFixtures.h"

#include <QDir>
#include <QFile>

namespace {

bool Write(const QString& path, const QByteArray& bytes, QString* error)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A short write fails just like an open error, and both give the same message.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        return true;
    *error = QStringLiteral("cannot write %1").arg(path);
    return false;
}

QString Build(const QString& root, const QString& iso, const QStringList& options, QString* error)
{
    QStringList arguments{QStringLiteral("-quiet")};
    // Options go between -quiet and -o, and the tree root comes last as the source.
    arguments << options << QStringLiteral("-o") << iso << root;
    return BootFixtures::Run(QStringLiteral("genisoimage"), arguments, error) ? iso : QString();
}

} // namespace

namespace UsbImages {

QString DuplicateNames(const QString& folder, QString* error)
{
    const QString root = folder + QStringLiteral("/duplicate-root");
    if (!Write(root + QStringLiteral("/AAAA.TXT"), "first\n", error) ||
        !Write(root + QStringLiteral("/AAAB.TXT"), "second-longer\n", error))
        return {};
    // No options gives a plain ISO 9660 image, whose names carry the ";1" suffix that the search
    // below relies on.
    const QString iso = Build(root, folder + QStringLiteral("/duplicate.iso"), {}, error);
    if (iso.isEmpty())
        return {};
    QFile file(iso);
    if (!file.open(QIODevice::ReadWrite)) {
        *error = QStringLiteral("cannot open %1").arg(iso);
        return {};
    }
    QByteArray bytes = file.readAll();
    // The name must occur exactly once; none or two matches would make the rename below miss or
    // touch more than one record.
    if (bytes.count("AAAB.TXT;1") != 1) {
        *error = QStringLiteral("the second name is not in the image once");
        return {};
    }
    // The new name has the same length, so every offset in the image stays valid and writing the
    // buffer back from 0 keeps the file's size.
    bytes.replace("AAAB.TXT;1", "AAAA.TXT;1");
    file.seek(0);
    file.write(bytes);
    return iso;
}

QString CaseClash(const QString& folder, QString* error)
{
    const QString root = folder + QStringLiteral("/case-root");
    if (!Write(root + QStringLiteral("/docs/File.txt"), "upper\n", error) ||
        !Write(root + QStringLiteral("/docs/file.TXT"), "lower case\n", error) ||
        !Write(root + QStringLiteral("/readme.txt"), "case\n", error))
        return {};
    // -J and -R add Joliet and Rock Ridge names, so the differing case of File.txt and file.TXT
    // survives in the image.
    return Build(root, folder + QStringLiteral("/case.iso"),
                 {QStringLiteral("-J"), QStringLiteral("-R")}, error);
}

QString LoaderFilesAtRoot(const QString& folder, QString* error)
{
    const QString root = folder + QStringLiteral("/loader-root");
    if (!Write(root + QStringLiteral("/ldlinux.sys"), "the image's own ldlinux.sys\n", error) ||
        !Write(root + QStringLiteral("/ldlinux.c32"), "the image's own ldlinux.c32\n", error) ||
        !Write(root + QStringLiteral("/syslinux.cfg"), "DEFAULT image\n", error) ||
        !Write(root + QStringLiteral("/data/readme.txt"), "loader files\n", error))
        return {};
    return Build(root, folder + QStringLiteral("/loader.iso"),
                 {QStringLiteral("-J"), QStringLiteral("-R")}, error);
}

} // namespace UsbImages
