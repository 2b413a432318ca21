/*
 * Builds the on-disk material the extract tests need and checks what comes out. WriteFile and
 * RandomBytes fill a source tree, MakeStandardSource lays out the fixed tree with them, and
 * MakeImage turns any tree into an ISO image by running genisoimage. After an extraction,
 * TreeEntries lists a tree as sorted relative paths, and CompareTrees and CompareEntries use that
 * list to report the first difference in names, kinds or bytes as text, with an empty string
 * meaning none.
 */
#include "IsoFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

bool IsoFixture::WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(data) == data.size();
}

bool IsoFixture::MakeImage(const QString& source, const QString& image, const QStringList& options,
                           QString* error)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{QStringLiteral("-quiet"), QStringLiteral("-input-charset"),
                          QStringLiteral("utf-8")};
    arguments << options << QStringLiteral("-o") << image << source;
    tool.start(QStringLiteral("genisoimage"), arguments);
    // A failed start, a run past two minutes, a crash or a nonzero exit code each give false.
    const bool ok = tool.waitForFinished(120000) && tool.exitStatus() == QProcess::NormalExit &&
                    tool.exitCode() == 0;
    // The merged output is read even after a failed start or a timeout, and errorString adds Qt's
    // own reason, which is the only text when the tool never started.
    if (!ok && error)
        *error = QString::fromLocal8Bit(tool.readAll()) + tool.errorString();
    return ok;
}

QByteArray IsoFixture::RandomBytes(int size, quint32 seed)
{
    // A fixed seed gives the same bytes on every run, so RandomBytes(5000, 11) is always the same
    // 5000 bytes and a tree built twice holds identical content.
    QRandomGenerator generator(seed);
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>(generator.bounded(256));
    return data;
}

bool IsoFixture::MakeStandardSource(const QString& root)
{
    const auto text = [](const char* s) { return QByteArray(s); };
    // With &= each later step still runs after an earlier one fails, and the result is false if
    // any step failed.
    bool ok = true;
    ok &= WriteFile(root + QStringLiteral("/readme.txt"), text("Read me first.\n"));
    ok &= WriteFile(root + QStringLiteral("/grub.cfg"), text("# not the one in boot/grub\n"));
    ok &= WriteFile(root + QStringLiteral("/-dash.txt"), text("a name that looks like a switch\n"));
    ok &= WriteFile(root + QStringLiteral("/my notes.txt"), text("blanks in the name\n"));
    ok &= WriteFile(root + QStringLiteral("/Übersicht ä ö.txt"), text("non-ASCII name\n"));
    ok &= QDir().mkpath(root + QStringLiteral("/empty"));
    ok &= WriteFile(root + QStringLiteral("/docs/a b/c.txt"), text("nested with a blank\n"));
    // 200 * 1024 = 204800 bytes, which spans 100 ISO sectors of 2048 bytes.
    ok &= WriteFile(root + QStringLiteral("/data/random.bin"), RandomBytes(200 * 1024, 7));
    ok &= WriteFile(root + QStringLiteral("/boot/kernel.bin"), RandomBytes(5000, 11));
    ok &= WriteFile(root + QStringLiteral("/boot/grub/grub.cfg"),
                    text("set timeout=5\nmenuentry \"Orvane\" {}\n"));
    ok &= WriteFile(root + QStringLiteral("/boot/grub/fonts/unicode.pf2"), RandomBytes(3000, 13));
    ok &= WriteFile(root + QStringLiteral("/boot/grub/i386-pc/normal.mod"), RandomBytes(1500, 17));
    ok &= QDir().mkpath(root + QStringLiteral("/boot/grub/i386-pc/empty"));
    return ok;
}

QStringList IsoFixture::TreeEntries(const QString& root)
{
    QStringList entries;
    const QDir base(root);
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QString relative = base.relativeFilePath(path);
        // A link to a folder gets no trailing slash, so it is listed like a file.
        if (info.isDir() && !info.isSymLink())
            relative += QLatin1Char('/');
        entries << relative;
    }
    // Sorting makes the list independent of the iterator's order, so two lists compare equal
    // exactly when the trees hold the same paths.
    entries.sort();
    return entries;
}

QString IsoFixture::CompareEntries(const QString& expected, const QString& actual)
{
    const QFileInfo want(expected);
    const QFileInfo got(actual);
    if (!got.exists())
        return QStringLiteral("missing: ") + actual;
    if (want.isDir() != got.isDir())
        return QStringLiteral("file and folder differ: ") + actual;
    // Folders are compared as whole trees, so one entry can stand for everything below it.
    if (want.isDir())
        return CompareTrees(expected, actual);
    QFile a(expected);
    QFile b(actual);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read: ") + actual;
    if (a.readAll() != b.readAll())
        return QStringLiteral("bytes differ: ") + actual;
    return {};
}

QString IsoFixture::CompareTrees(const QString& expected, const QString& actual)
{
    const QStringList want = TreeEntries(expected);
    const QStringList got = TreeEntries(actual);
    // When the name lists differ, an entry missing from actual is reported before one found only
    // in actual; each loop returns at its first hit.
    if (want != got) {
        for (const QString& entry : want) {
            if (!got.contains(entry))
                return QStringLiteral("missing: ") + entry;
        }
        for (const QString& entry : got) {
            if (!want.contains(entry))
                return QStringLiteral("unexpected: ") + entry;
        }
    }
    // Names already match here, so only contents remain: folder entries end in / and are skipped,
    // and each file is read whole into memory on both sides.
    for (const QString& entry : want) {
        if (entry.endsWith(QLatin1Char('/')))
            continue;
        QFile a(expected + QLatin1Char('/') + entry);
        QFile b(actual + QLatin1Char('/') + entry);
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read: ") + entry;
        if (a.readAll() != b.readAll())
            return QStringLiteral("bytes differ: ") + entry;
    }
    return {};
}
