/*
 * Formats, mounts, unmounts and opens volumes through the UDisks2 daemon on the system D-Bus, with
 * authorization left to polkit. Every public operation first resolves the device node to the
 * daemon's block object with BlockObject, then calls methods on it through Call, which blocks
 * until the daemon answers or a timeout passes. Format runs MakeFileSystem, which unmounts
 * everything first, and then Mount. Unmount syncs and then loops until no mount point is left.
 * Failures come back as text in an error out-parameter, with the daemon's own message where it
 * gives one.
 */
#include "platform/UDisks2Volume.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QFile>
#include <QVariantMap>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kManagerPath = QStringLiteral("/org/freedesktop/UDisks2/Manager");
const QString kManager = QStringLiteral("org.freedesktop.UDisks2.Manager");
const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// NotAuthorized, NotAuthorizedCanObtain, NotAuthorizedDismissed: polkit said no.
const QString kNotAuthorized = QStringLiteral("org.freedesktop.UDisks2.Error.NotAuthorized");

// The daemon answers only when mkfs ends, which takes minutes on a large stick.
constexpr int kFormatTimeoutMs = 30 * 60 * 1000;
// Unmounting writes back whatever the cache still holds.
constexpr int kMountTimeoutMs = 10 * 60 * 1000;
// Lookups and property reads wait on neither mkfs nor a cache write-back, so one minute bounds
// them.
constexpr int kQueryTimeoutMs = 60 * 1000;
// Filesystem.Unmount removes one mount a call; this bounds a mount that keeps coming back.
constexpr int kMaxUnmounts = 32;

// A polkit agent may ask the user instead of refusing outright.
QVariantMap AuthOptions()
{
    return {{QStringLiteral("auth.no_user_interaction"), false}};
}

// Allows interactive authorization on each message so polkit may prompt, and blocks the calling
// thread; a call that times out returns an error message, which Failed reports.
QDBusMessage Call(const QString& object, const QString& interface, const QString& method,
                  const QVariantList& arguments, int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, object, interface, method);
    call.setArguments(arguments);
    call.setInteractiveAuthorizationAllowed(true);
    return QDBusConnection::systemBus().call(call, QDBus::Block, timeoutMs);
}

// True when the call did not succeed, with the daemon's words in why.
bool Failed(const QDBusMessage& reply, QString* why)
{
    // Anything but a method reply counts as failure. The human-readable message is preferred over
    // the error name, with a fixed text when both are empty.
    if (reply.type() == QDBusMessage::ReplyMessage)
        return false;
    *why = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    if (why->isEmpty())
        *why = QStringLiteral("UDisks2 gave no answer.");
    return true;
}

// The daemon's block object for node; empty with the reason in error.
QString BlockObject(const QString& node, QString* error)
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        *error = QStringLiteral("Finding the volume failed: the system bus cannot be reached (%1).")
                     .arg(bus.lastError().message());
        return {};
    }
    const QVariantMap byPath{{QStringLiteral("path"), node}};
    // ResolveDevice takes a device spec (here only the path) and an empty options map, and answers
    // with a list of object paths.
    const QDBusMessage reply = Call(kManagerPath, kManager, QStringLiteral("ResolveDevice"),
                                    {byPath, QVariantMap()}, kQueryTimeoutMs);
    QString why;
    if (Failed(reply, &why)) {
        *error = QStringLiteral("Finding the volume failed: %1").arg(why);
        return {};
    }
    const auto objects = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0));
    if (objects.isEmpty()) {
        *error = QStringLiteral("Finding the volume failed: UDisks2 knows no block device %1.")
                     .arg(node);
        return {};
    }
    return objects.first().path();
}

// Where the daemon sees object mounted; none when it holds no file system.
bool MountPoints(const QString& object, QStringList* points, QString* error)
{
    // Cleared first, so no return, failed or not, leaves stale entries behind.
    points->clear();
    const QDBusMessage reply = Call(object, kProperties, QStringLiteral("Get"),
                                    {kFilesystem, QStringLiteral("MountPoints")}, kQueryTimeoutMs);
    // A block without a file system lacks the Filesystem interface.
    static const QStringList kNoInterface = {
        QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty")};
    // These errors mean the property is absent, which the caller reads as nothing mounted rather
    // than as a failure.
    if (reply.type() == QDBusMessage::ErrorMessage && kNoInterface.contains(reply.errorName()))
        return true;
    if (Failed(reply, error))
        return false;
    // Properties.Get wraps the value in a variant; unwrapped, MountPoints is an array of byte
    // strings.
    const QVariant value = qdbus_cast<QDBusVariant>(reply.arguments().value(0)).variant();
    const auto paths = qdbus_cast<QList<QByteArray>>(value);
    // Taken by value, so chopping the NULs changes a copy, not the list.
    for (QByteArray path : paths) {
        // Each path is a byte string with its terminating NUL.
        while (path.endsWith('\0'))
            path.chop(1);
        *points << QFile::decodeName(path);
    }
    return true;
}

bool UnmountAll(const QString& node, const QString& object, QString* error)
{
    // Each round rereads the mount points and returns success once none is left; otherwise it
    // unmounts once and tries again. A volume mounted at two places takes two Unmount calls and
    // returns true in the third round.
    for (int round = 0; round < kMaxUnmounts; ++round) {
        QStringList points;
        QString why;
        if (!MountPoints(object, &points, &why)) {
            *error = QStringLiteral("Unmounting %1 failed: %2").arg(node, why);
            return false;
        }
        if (points.isEmpty())
            return true;
        const QDBusMessage reply =
            Call(object, kFilesystem, QStringLiteral("Unmount"), {AuthOptions()}, kMountTimeoutMs);
        if (Failed(reply, &why)) {
            *error = QStringLiteral("Unmounting %1 failed: %2").arg(node, why);
            return false;
        }
    }
    *error = QStringLiteral("Unmounting %1 failed: it is still mounted.").arg(node);
    return false;
}

} // namespace

QString UDisks2Volume::FormatType(const QString& fileSystem)
{
    // Maps the program's file system names to UDisks2 format types: FAT and FAT32 both become
    // vfat. Anything else gives empty, which MakeFileSystem reports as unknown.
    if (fileSystem == QLatin1String("FAT32") || fileSystem == QLatin1String("FAT"))
        return QStringLiteral("vfat");
    if (fileSystem == QLatin1String("NTFS"))
        return QStringLiteral("ntfs");
    if (fileSystem == QLatin1String("exFAT"))
        return QStringLiteral("exfat");
    return {};
}

bool UDisks2Volume::Available()
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    const QDBusConnectionInterface* busInterface = bus.interface();
    if (!bus.isConnected() || busInterface == nullptr)
        return false;
    // A daemon that is not running yet still counts when the bus can start it on the first call.
    if (busInterface->isServiceRegistered(kService))
        return true;
    const QDBusReply<QStringList> activatable = busInterface->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kService);
}

bool UDisks2Volume::MakeFileSystem(const QString& node, const QString& fileSystem,
                                   const QString& label, QString* error)
{
    const QString type = FormatType(fileSystem);
    // Checked before any bus traffic, so an unknown name never unmounts the volume.
    if (type.isEmpty()) {
        *error = QStringLiteral("Formatting failed: unknown file system \"%1\".").arg(fileSystem);
        return false;
    }
    const QString object = BlockObject(node, error);
    // The volume must be free before formatting; BlockObject and UnmountAll have already written
    // the reason into error.
    if (object.isEmpty() || !UnmountAll(node, object, error))
        return false;

    // 2.9 has no option for the FAT size or the cluster size (mkfs arguments
    // came with 2.10); the daemon's mkfs chooses both.
    QVariantMap options = AuthOptions();
    // Asks the daemon to set the partition's type to fit the new file system. An empty label
    // leaves the label option out.
    options.insert(QStringLiteral("update-partition-type"), true);
    if (!label.isEmpty())
        options.insert(QStringLiteral("label"), label);
    QString why;
    const QDBusMessage reply =
        Call(object, kBlock, QStringLiteral("Format"), {type, options}, kFormatTimeoutMs);
    if (Failed(reply, &why)) {
        *error = QStringLiteral("Formatting failed: %1").arg(why);
        return false;
    }
    return true;
}

QString UDisks2Volume::Mount(const QString& node, QString* error)
{
    const QString object = BlockObject(node, error);
    if (object.isEmpty())
        return {};
    QString why;
    const QDBusMessage reply =
        Call(object, kFilesystem, QStringLiteral("Mount"), {AuthOptions()}, kMountTimeoutMs);
    if (Failed(reply, &why)) {
        *error = QStringLiteral("Mounting failed: %1").arg(why);
        return {};
    }
    const QString point = reply.arguments().value(0).toString();
    // A success reply without a path is still a failure, and the empty return is what callers
    // test.
    if (point.isEmpty())
        *error = QStringLiteral("Mounting failed: UDisks2 named no mount point.");
    return point;
}

FormatOutcome UDisks2Volume::Format(const QString& node, const QString& fileSystem,
                                    const QString& label)
{
    // ok holds only when the file system was made and then mounted; the mount point is where the
    // files go. A failed mount leaves a formatted volume with the reason in error.
    FormatOutcome outcome;
    if (!MakeFileSystem(node, fileSystem, label, &outcome.error))
        return outcome;
    outcome.mountPoint = Mount(node, &outcome.error);
    outcome.ok = !outcome.mountPoint.isEmpty();
    return outcome;
}

bool UDisks2Volume::Unmount(const QString& node, QString* error)
{
    // Block has no sync of its own; the kernel's covers the stick too.
    ::sync();
    // A node the daemon cannot resolve counts as a failure, not as nothing to unmount.
    const QString object = BlockObject(node, error);
    return !object.isEmpty() && UnmountAll(node, object, error);
}

int UDisks2Volume::OpenDevice(const QString& node, QString* error, bool* refused)
{
    // Reset first so that only a polkit refusal below sets it; null means the caller does not ask.
    if (refused)
        *refused = false;
    const QString object = BlockObject(node, error);
    if (object.isEmpty())
        return -1;
    // polkit's agent may wait for the user to type a password.
    const QDBusMessage reply = Call(object, kBlock, QStringLiteral("OpenDevice"),
                                    {QStringLiteral("rw"), AuthOptions()}, kMountTimeoutMs);
    QString why;
    if (Failed(reply, &why)) {
        if (refused)
            *refused = reply.errorName().startsWith(kNotAuthorized);
        *error = why;
        return -1;
    }
    const auto handed = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().value(0));
    // The message's descriptor closes with it; the caller gets one of its own.
    const int fd = handed.isValid() ? ::fcntl(handed.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    // -1 both when the reply carried no valid descriptor and when duplicating it failed.
    if (fd < 0)
        *error = QStringLiteral("Opening %1 failed: UDisks2 handed no descriptor.").arg(node);
    return fd;
}
