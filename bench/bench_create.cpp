// Not a test: how the create page keeps up, with its event loop running.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_create [rounds] [MiB] [files]
//   QT_QPA_PLATFORM=offscreen build/bench/bench_create add [rounds] [files]
//
// The first form times pressing "create" until the finished image, against
// genisoimage run directly on the same folders (1 GiB in 2,000 files in 20
// folders by default). Two cases per round: create pressed at once after
// adding the folders, and create pressed again. The second form adds one
// folder of small files (20,000 by default) to the page.
// Both report the longest time the window's event loop did not run (a 5 ms
// heartbeat timer) and the process's peak memory. Sources and images are
// written below /tmp and removed at the end.
#include "bench/BenchKit.h"
#include "pages/create/CPage3.h"
#include "runtime/files/Paths.h"
#include "runtime/tools/ToolPaths.h"
#include "widgets/Prompter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

namespace {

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

// The longest gap between two turns of the event loop while it runs.
class Heartbeat final
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Beat(); });
    }
    void Start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    // Lets the loop turn a little longer, so that the work's tail is counted too.
    double Stop()
    {
        QEventLoop loop;
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
        loop.exec();
        m_timer.stop();
        return m_longest;
    }

private:
    void Beat()
    {
        m_longest = std::max(m_longest, m_clock.nsecsElapsed() / 1e6);
        m_clock.restart();
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longest = 0;
};

// CPU seconds the page's own process used during the last create.
double g_pageCpu = 0;

// CPU seconds used so far by this process (who) or by its ended children.
double CpuSeconds(int who)
{
    struct rusage usage;
    ::getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// genisoimage alone. With a heartbeat, it runs under an idle event loop: the
// longest gap then is what the shared machine costs a loop that does nothing.
double DirectMs(const QString& source, const QString& image, Heartbeat* heartbeat = nullptr)
{
    ::sync(); // what earlier steps wrote must not be flushed on this one's time
    if (heartbeat)
        heartbeat->Start();
    QElapsedTimer timer;
    timer.start();
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(ToolPaths::Resolve(ToolPaths::Mkisofs),
               {QStringLiteral("-joliet"), QStringLiteral("-R"), QStringLiteral("-joliet-long"),
                QStringLiteral("-input-charset"), QStringLiteral("utf-8"), QStringLiteral("-o"),
                image, source});
    if (heartbeat) {
        QEventLoop loop;
        QObject::connect(&tool, &QProcess::finished, &loop, &QEventLoop::quit);
        if (tool.state() != QProcess::NotRunning)
            loop.exec();
    }
    tool.waitForFinished(-1);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return -1;
    return ms;
}

// From pressing create to the end of the sequence; -1 when no image came of it.
double CreateMs(CPage3& page, BenchKit::Prompter& user, const QString& image, Heartbeat& heartbeat)
{
    user.saveAs = image;
    bool built = false;
    QEventLoop loop;
    const auto connection = QObject::connect(&page, &CPage3::sigcreateended, &loop, [&](bool ok) {
        built = ok;
        loop.quit();
    });
    ::sync();
    heartbeat.Start(); // after the sync, which is the bench's own wait
    const double cpuBefore = CpuSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    page.OnCreate();
    if (page.CurrentState() != CPage3::Idle)
        loop.exec();
    const double ms = timer.nsecsElapsed() / 1e6;
    g_pageCpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
    QObject::disconnect(connection);
    return built ? ms : -1;
}

double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

// Adds one folder of small files to a shown page, round by round.
int RunAdd(BenchKit::Prompter& user, const QString& base, int rounds, int files)
{
    const QString folder = base + QStringLiteral("/small");
    QDir().mkpath(folder);
    BenchKit::Print(QStringLiteral("writing %1 small files in %2").arg(files).arg(folder));
    for (int i = 0; i < files; ++i) {
        QFile file(QStringLiteral("%1/note%2.txt").arg(folder).arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(QByteArray(100 + i % 900, 'x'));
    }
    QList<double> took;
    QList<double> freezes;
    QList<double> removeFreezes;
    for (int round = 1; round <= rounds; ++round) {
        CPage3 page;
        page.show();
        Heartbeat heartbeat;
        user.folders = {folder};
        QElapsedTimer timer;
        heartbeat.Start();
        timer.start();
        page.OnAddDir();
        const double ms = timer.nsecsElapsed() / 1e6;
        const double freeze = heartbeat.Stop();
        const Item* added = page.Collection().Find(QStringLiteral("small"));
        if (!added || added->children.size() != files) {
            BenchKit::Print(
                QStringLiteral("round %1 failed: %2").arg(round).arg(user.messages.join(" | ")));
            return 1;
        }
        // Removing the folder again, its row selected.
        auto* list = page.findChild<QTreeWidget*>(QStringLiteral("list"));
        list->setCurrentItem(list->topLevelItem(0));
        heartbeat.Start();
        page.OnRemove();
        const double removeFreeze = heartbeat.Stop();
        took << ms;
        freezes << freeze;
        removeFreezes << removeFreeze;
        BenchKit::Print(
            QStringLiteral("round %1: added in %2 s, longest freeze %3 ms; removed with a "
                           "longest freeze of %4 ms")
                .arg(round)
                .arg(ms / 1000, 0, 'f', 2)
                .arg(freeze, 0, 'f', 0)
                .arg(removeFreeze, 0, 'f', 0));
    }
    BenchKit::Print(
        QStringLiteral("median of %1 rounds: add %2 s, longest freeze %3 ms (max %4 ms); "
                       "remove: longest freeze %5 ms; peak memory %6 MiB")
            .arg(took.size())
            .arg(Median(took) / 1000, 0, 'f', 2)
            .arg(Median(freezes), 0, 'f', 0)
            .arg(*std::max_element(freezes.begin(), freezes.end()), 0, 'f', 0)
            .arg(Median(removeFreezes), 0, 'f', 0)
            .arg(BenchKit::PeakRssMiB(), 0, 'f', 0));
    return 0;
}

// From pressing create to the image, paired round by round with genisoimage alone.
int RunBuild(BenchKit::Prompter& user, const QString& base, int rounds, qint64 mib, int files)
{
    constexpr int kFolders = 20;
    const QString source = base + QStringLiteral("/src");
    BenchKit::Print(
        QStringLiteral("writing %1 MiB in %2 files below %3").arg(mib).arg(files).arg(source));
    const QStringList folders = MakeSources(source, mib << 20, files, kFolders);
    if (folders.isEmpty()) {
        BenchKit::Print(QStringLiteral("cannot write the sources"));
        return 1;
    }
    const QString directImage = base + QStringLiteral("/direct.iso");
    const QString pageImage = base + QStringLiteral("/page.iso");
    DirectMs(source, directImage); // warm-up: the sources in the page cache
    QFile::remove(directImage);

    QList<double> direct;
    QList<double> atOnce;
    QList<double> again;
    QList<double> freezes;
    QList<double> idleFreezes;
    for (int round = 1; round <= rounds; ++round) {
        // The tool alone goes first in odd rounds and last in even ones, so
        // that neither side always finds the machine as the other left it.
        double d = -1;
        double idleFreeze = 0;
        qint64 directSize = 0;
        const auto runDirect = [&]() {
            Heartbeat idle;
            d = DirectMs(source, directImage, &idle);
            idleFreeze = idle.Stop();
            directSize = QFileInfo(directImage).size();
            QFile::remove(directImage);
        };
        if (round % 2)
            runDirect();

        double pageCpu = 0;
        double a = -1;
        double s = -1;
        double freeze = 0;
        qint64 pageSize = 0;
        {
            CPage3 page;
            page.show();
            Heartbeat heartbeat;
            user.folders = folders;
            page.OnAddDir();
            a = CreateMs(page, user, pageImage, heartbeat);
            freeze = heartbeat.Stop();
            pageCpu = g_pageCpu;
            pageSize = QFileInfo(pageImage).size();
            QFile::remove(pageImage);
            s = CreateMs(page, user, pageImage, heartbeat);
            freeze = std::max(freeze, heartbeat.Stop());
            QFile::remove(pageImage);
        }
        if (round % 2 == 0)
            runDirect();
        if (d < 0 || a < 0 || s < 0) {
            BenchKit::Print(
                QStringLiteral("round %1 failed: %2").arg(round).arg(user.messages.join(" | ")));
            return 1;
        }
        direct << d;
        atOnce << a / d;
        again << s / d;
        freezes << freeze;
        idleFreezes << idleFreeze;
        BenchKit::Print(
            QStringLiteral("round %1: genisoimage %2 s, create at once %3 s (x%4), create "
                           "again %5 s (x%6); longest freeze %7 ms (idle loop: %10 ms); "
                           "images %8 and %9 bytes; the page's process used %11 s of CPU")
                .arg(round)
                .arg(d / 1000, 0, 'f', 2)
                .arg(a / 1000, 0, 'f', 2)
                .arg(a / d, 0, 'f', 2)
                .arg(s / 1000, 0, 'f', 2)
                .arg(s / d, 0, 'f', 2)
                .arg(freeze, 0, 'f', 0)
                .arg(directSize)
                .arg(pageSize)
                .arg(idleFreeze, 0, 'f', 0)
                .arg(pageCpu, 0, 'f', 2));
        user.messages.clear();
    }
    // Ratios are taken round by round, so that a drift of the machine's speed
    // between rounds does not move them.
    BenchKit::Print(
        QStringLiteral("median of %1 rounds: genisoimage alone %2 s; create pressed at once "
                       "x%3; create pressed again x%4; longest freeze %5 ms (max %6 ms; idle "
                       "loop beside genisoimage alone %8 ms); peak memory %7 MiB")
            .arg(direct.size())
            .arg(Median(direct) / 1000, 0, 'f', 2)
            .arg(Median(atOnce), 0, 'f', 2)
            .arg(Median(again), 0, 'f', 2)
            .arg(Median(freezes), 0, 'f', 0)
            .arg(*std::max_element(freezes.begin(), freezes.end()), 0, 'f', 0)
            .arg(BenchKit::PeakRssMiB(), 0, 'f', 0)
            .arg(Median(idleFreezes), 0, 'f', 0));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool add = !args.isEmpty() && args.first() == QStringLiteral("add");
    if (add)
        args.removeFirst();
    const int rounds = std::max(1, args.value(0, QStringLiteral("5")).toInt());

    QTemporaryDir base(QStringLiteral("/tmp/orvane-bench-XXXXXX"));
    if (!base.isValid()) {
        BenchKit::Print(QStringLiteral("cannot make a folder in /tmp"));
        return 1;
    }
    Util::SetDataLocationForTesting(base.filePath(QStringLiteral("data")));
    BenchKit::Prompter user;
    Prompter::Install(&user);
    const int status =
        add ? RunAdd(user, base.path(), rounds, args.value(1, QStringLiteral("20000")).toInt())
            : RunBuild(user, base.path(), rounds,
                       args.value(1, QStringLiteral("1024")).toLongLong(),
                       args.value(2, QStringLiteral("2000")).toInt());
    Prompter::Install(nullptr);
    Util::SetDataLocationForTesting(QString());
    return status;
}
