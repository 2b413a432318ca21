// Not a test: how long the create page takes from pressing "create" to the
// finished image, against genisoimage run directly on the same folders.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_create [rounds] [MiB] [files]
//
// Writes the sources (1 GiB in 2,000 files in 20 folders by default) and the
// images below /tmp and removes them at the end. Two cases per round: create
// pressed at once after adding the folders, and create pressed again (the
// page reads the sources where they are, so both should match genisoimage
// run alone).
#include "pages/create/CPage3.h"
#include "runtime/files/Paths.h"
#include "runtime/tools/ToolPaths.h"
#include "widgets/IPrompter.h"
#include "widgets/Prompter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace {

// Answers the page's questions: the folders to add, the file to save, and
// records the messages.
class BenchPrompter final : public IPrompter
{
public:
    QStringList folders;
    QString saveAs;
    QStringList messages;

    void Message(const QString& text) override { messages << text; }
    void FolderMessage(const QString& text, const QString&) override { messages << text; }
    int AskWithImage(const QString&) override { return 0; }
    void PictureNotice(const QString&, int) override {}
    bool AskName(const QString&, QString*) override { return false; }
    QString OpenFile(QWidget*, const QString&) override { return {}; }
    QStringList OpenFiles(QWidget*) override { return {}; }
    QString OpenDirectory(QWidget*) override { return {}; }
    QString SaveFile(QWidget*, const QString&) override { return saveAs; }
    QStringList PickFolders(QWidget*) override { return folders; }
    QStringList PickFilesAndFolders(QWidget*) override { return {}; }
};

void Print(const QString& text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Folders of files with bytes that differ from file to file.
QStringList MakeSources(const QString& root, qint64 totalBytes, int files, int folders)
{
    QByteArray block(1 << 16, '\0');
    quint32 state = 2463534242u;
    for (char& byte : block) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    QStringList made;
    const qint64 perFile = totalBytes / files;
    for (int f = 0; f < folders; ++f) {
        const QString folder = QStringLiteral("%1/dir%2").arg(root).arg(f, 2, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        made << folder;
    }
    for (int i = 0; i < files; ++i) {
        QFile file(QStringLiteral("%1/file%2.bin")
                       .arg(made.at(i % folders))
                       .arg(i, 4, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        const qint64 size = perFile + (i == 0 ? totalBytes - perFile * files : 0);
        file.write(reinterpret_cast<const char*>(&i), sizeof i);
        for (qint64 written = sizeof i; written < size;) {
            const qint64 chunk = std::min<qint64>(block.size(), size - written);
            file.write(block.constData(), chunk);
            written += chunk;
        }
    }
    return made;
}

double DirectMs(const QString& source, const QString& image)
{
    ::sync(); // what earlier steps wrote must not be flushed on this one's time
    QElapsedTimer timer;
    timer.start();
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(ToolPaths::Resolve(ToolPaths::Mkisofs),
               {QStringLiteral("-joliet"), QStringLiteral("-R"), QStringLiteral("-joliet-long"),
                QStringLiteral("-input-charset"), QStringLiteral("utf-8"), QStringLiteral("-o"),
                image, source});
    tool.waitForFinished(-1);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return -1;
    return ms;
}

// From pressing create to the end of the sequence; -1 when no image came of it.
double CreateMs(CPage3& page, BenchPrompter& user, const QString& image)
{
    user.saveAs = image;
    bool built = false;
    QEventLoop loop;
    const auto connection = QObject::connect(&page, &CPage3::sigcreateended, &loop, [&](bool ok) {
        built = ok;
        loop.quit();
    });
    ::sync();
    QElapsedTimer timer;
    timer.start();
    page.OnCreate();
    if (page.CurrentState() != CPage3::Idle)
        loop.exec();
    const double ms = timer.nsecsElapsed() / 1e6;
    QObject::disconnect(connection);
    return built ? ms : -1;
}

double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    const qint64 mib = argc > 2 ? QString::fromLocal8Bit(argv[2]).toLongLong() : 1024;
    const int files = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 2000;
    constexpr int kFolders = 20;

    QTemporaryDir base(QStringLiteral("/tmp/orvane-bench-XXXXXX"));
    if (!base.isValid()) {
        Print(QStringLiteral("cannot make a folder in /tmp"));
        return 1;
    }
    Util::SetDataLocationForTesting(base.filePath(QStringLiteral("data")));
    const QString source = base.filePath(QStringLiteral("src"));
    Print(QStringLiteral("writing %1 MiB in %2 files below %3").arg(mib).arg(files).arg(source));
    const QStringList folders = MakeSources(source, mib << 20, files, kFolders);
    if (folders.isEmpty()) {
        Print(QStringLiteral("cannot write the sources"));
        return 1;
    }

    BenchPrompter user;
    Prompter::Install(&user);
    const QString directImage = base.filePath(QStringLiteral("direct.iso"));
    const QString pageImage = base.filePath(QStringLiteral("page.iso"));
    DirectMs(source, directImage); // warm-up: the sources in the page cache
    QFile::remove(directImage);

    QList<double> direct;
    QList<double> atOnce;
    QList<double> staged;
    int status = 0;
    for (int round = 1; round <= rounds; ++round) {
        const double d = DirectMs(source, directImage);
        const qint64 directSize = QFileInfo(directImage).size();
        QFile::remove(directImage);

        double a = -1;
        double s = -1;
        qint64 pageSize = 0;
        {
            CPage3 page;
            user.folders = folders;
            page.OnAddDir();
            a = CreateMs(page, user, pageImage);
            pageSize = QFileInfo(pageImage).size();
            QFile::remove(pageImage);
            s = CreateMs(page, user, pageImage);
            QFile::remove(pageImage);
        }
        if (d < 0 || a < 0 || s < 0) {
            Print(QStringLiteral("round %1 failed: %2").arg(round).arg(user.messages.join(" | ")));
            status = 1;
            break;
        }
        direct << d;
        atOnce << a / d;
        staged << s / d;
        Print(QStringLiteral("round %1: genisoimage %2 s, create at once %3 s (x%4), create "
                             "again %5 s (x%6); images %7 and %8 bytes")
                  .arg(round)
                  .arg(d / 1000, 0, 'f', 2)
                  .arg(a / 1000, 0, 'f', 2)
                  .arg(a / d, 0, 'f', 2)
                  .arg(s / 1000, 0, 'f', 2)
                  .arg(s / d, 0, 'f', 2)
                  .arg(directSize)
                  .arg(pageSize));
        user.messages.clear();
    }
    Prompter::Install(nullptr);
    // Ratios are taken round by round, so that a drift of the machine's speed
    // between rounds does not move them.
    if (!direct.isEmpty())
        Print(QStringLiteral("median of %1 rounds: genisoimage alone %2 s; create pressed at once "
                             "x%3; create pressed again x%4")
                  .arg(direct.size())
                  .arg(Median(direct) / 1000, 0, 'f', 2)
                  .arg(Median(atOnce), 0, 'f', 2)
                  .arg(Median(staged), 0, 'f', 2));
    Util::SetDataLocationForTesting(QString());
    return status;
}
