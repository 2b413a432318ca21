/*
 * Starts qemu-system-x86_64 with no display or monitor and the guest's first serial port on stdio,
 * then scans the merged output until the marker appears, the time runs out or QEMU exits. Missing
 * lets a test skip when QEMU or, for UEFI, the OVMF firmware file is absent.
 */
#include "tests/support/QemuBoot.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace QemuBoot {

namespace {
const QString kOvmf = QStringLiteral("/usr/share/ovmf/OVMF.fd");
}

QString Missing(Firmware firmware)
{
    if (QStandardPaths::findExecutable(QStringLiteral("qemu-system-x86_64")).isEmpty())
        return QStringLiteral("qemu-system-x86_64 (package qemu-system-x86) is not installed");
    if (firmware == Firmware::Uefi && !QFileInfo::exists(kOvmf))
        return QStringLiteral("%1 (package ovmf) is missing").arg(kOvmf);
    return {};
}

bool BootsTo(const QString& image, Firmware firmware, Medium medium, const QString& marker,
             int timeoutMs, QString* transcript)
{
    // No -nographic: SeaBIOS would then mirror the screen onto the serial port
    // and interleave it with what the boot loader writes there.
    QStringList arguments = {
        QStringLiteral("-no-reboot"), QStringLiteral("-m"),       QStringLiteral("256"),
        QStringLiteral("-monitor"),   QStringLiteral("none"),     QStringLiteral("-serial"),
        QStringLiteral("stdio"),      QStringLiteral("-display"), QStringLiteral("none")};
    // -bios puts OVMF in place of the default BIOS firmware.
    if (firmware == Firmware::Uefi)
        arguments << QStringLiteral("-bios") << kOvmf;
    // A CD is attached read-only and booted with d; a disk is raw IDE booted with c, with
    // snapshot=on so guest writes never reach the image file.
    if (medium == Medium::Cdrom) {
        arguments << QStringLiteral("-drive")
                  << QStringLiteral("file=%1,media=cdrom,readonly=on,format=raw").arg(image)
                  << QStringLiteral("-boot") << QStringLiteral("d");
    } else {
        arguments << QStringLiteral("-drive")
                  << QStringLiteral("file=%1,format=raw,if=ide,snapshot=on").arg(image)
                  << QStringLiteral("-boot") << QStringLiteral("c");
    }

    QProcess qemu;
    qemu.setProcessChannelMode(QProcess::MergedChannels);
    qemu.start(QStringLiteral("qemu-system-x86_64"), arguments);
    QByteArray seen;
    bool found = false;
    QElapsedTimer clock;
    clock.start();
    if (qemu.waitForStarted(10000)) {
        while (!found && clock.elapsed() < timeoutMs && qemu.state() == QProcess::Running) {
            // Waiting at most 200 ms keeps the timeout and the running check fresh. The marker is
            // searched in everything gathered so far, so one split across two reads is still
            // found.
            qemu.waitForReadyRead(200);
            seen += qemu.readAll();
            found = seen.contains(marker.toLatin1());
        }
        // -no-reboot makes a guest reset end QEMU, which also ends the loop; output still buffered
        // after the kill is read and searched once more.
        qemu.kill();
        qemu.waitForFinished(5000);
        seen += qemu.readAll();
        found = found || seen.contains(marker.toLatin1());
    } else {
        seen = "qemu-system-x86_64 did not start";
    }
    if (transcript)
        *transcript = QString::fromLatin1(seen.right(3000));
    return found;
}

} // namespace QemuBoot
