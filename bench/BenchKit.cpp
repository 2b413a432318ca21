/*
 * Builds benchmark ISO images of fixed shapes and times tools and pages against them. Image turns
 * a Case and an entry count into a Shape, writes a tree of numbered files, runs mkisofs or xorriso
 * into a ".part" file and renames it, keeping the result under Folder for later runs. ToolMs,
 * ToolsSideBySideMs and RunUntil time external processes and work inside this process. RunUntil
 * also records the longest gap between one-millisecond heartbeats as a freeze. Report turns Rounds
 * into per-round lines and medians, and ParseArguments reads the case, round count and entry count
 * from argv.
 */
#include "bench/BenchKit.h"

#include "runtime/items/Item.h"
#include "runtime/tools/ToolPaths.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace BenchKit {

namespace {

struct Shape
{
    int folders = 0; // 0: all files in one folder "many"
    // Number of files written into each folder.
    int filesPerFolder = 0;
    // Bytes written into each file; 0 gives empty files.
    int bytesPerFile = 0;
    // Builds with xorriso's mkisofs emulation instead of the mkisofs found by ToolPaths.
    bool xorriso = false;
};

// An entries value of 0 or less picks the case's default. Data with 10000 gives 100 folders of 99
// files, and EntriesOf counts 100 * (99 + 1) = 10000. Its default of 999 gives 100000.
// EmptyFolders with 10000 gives 100 files per folder, so 100 * 101 = 10100. Small counts are
// raised: Data with 50 still gives one file per folder.
Shape ShapeOf(Case which, int entries)
{
    switch (which) {
    case Case::EmptyFolders:
        return {100, entries > 0 ? std::max(1, entries / 100) : 1000, 0, true};
    case Case::EmptyOneFolder:
        return {0, entries > 0 ? entries : 50000, 0, false};
    case Case::Data:
        return {100, entries > 0 ? std::max(1, entries / 100 - 1) : 999, 100, false};
    case Case::DataOneFolder:
        return {0, entries > 0 ? entries : 50000, 100, false};
    }
    return {};
}

// Counts each folder as an entry beside its files; one-folder shapes have the single "many"
// folder, so their default of 50000 files gives 50001.
int EntriesOf(const Shape& shape)
{
    return shape.folders == 0 ? shape.filesPerFolder + 1
                              : shape.folders * (shape.filesPerFolder + 1);
}

// Returns false when the file cannot be opened, when the single write is short, or when close
// fails.
bool WriteFile(const QByteArray& path, int bytes, int seed)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    if (bytes > 0) {
        // Content differs from file to file, so no two files share an extent.
        QByteArray data(bytes, 'x');
        const QByteArray number = QByteArray::number(seed);
        // The seed's digits overwrite the start of the 'x' run; seed 42 with 100 bytes gives "42"
        // followed by 98 'x'.
        data.replace(0, number.size(), number);
        ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    }
    return ::close(fd) == 0 && ok;
}

// Stops at the first failure and leaves behind what was already written.
bool MakeSource(const QString& root, const Shape& shape)
{
    const int folders = shape.folders == 0 ? 1 : shape.folders;
    int seed = 0;
    for (int f = 0; f < folders; ++f) {
        // Folder names are padded to three digits, for example folder007.
        const QString folder =
            shape.folders == 0
                ? root + QStringLiteral("/many")
                : QStringLiteral("%1/folder%2").arg(root).arg(f, 3, 10, QLatin1Char('0'));
        if (!QDir().mkpath(folder))
            return false;
        // Names are built as encoded bytes so WriteFile can pass them straight to open.
        const QByteArray base = QFile::encodeName(folder) + "/file";
        for (int i = 0; i < shape.filesPerFolder; ++i) {
            // File numbers are padded to five digits, for example file00042.dat. The seed runs on
            // from 1 across all folders, so each file gets a distinct number.
            QByteArray name = base + QByteArray::number(i).rightJustified(5, '0') + ".dat";
            if (!WriteFile(name, shape.bytesPerFile, ++seed))
                return false;
        }
    }
    return true;
}

} // namespace

// These names are what ParseCase matches, and they also begin the image file names, so renaming a
// case makes Image build under a new name.
QString CaseName(Case which)
{
    switch (which) {
    case Case::EmptyFolders:
        return QStringLiteral("empty-folders");
    case Case::EmptyOneFolder:
        return QStringLiteral("empty-one-folder");
    case Case::Data:
        return QStringLiteral("data");
    case Case::DataOneFolder:
        return QStringLiteral("data-one-folder");
    }
    return {};
}

QStringList CaseNames()
{
    return {CaseName(Case::EmptyFolders), CaseName(Case::EmptyOneFolder), CaseName(Case::Data),
            CaseName(Case::DataOneFolder)};
}

// Leaves *which unchanged when no name matches.
bool ParseCase(const QString& name, Case* which)
{
    for (Case c : {Case::EmptyFolders, Case::EmptyOneFolder, Case::Data, Case::DataOneFolder}) {
        if (CaseName(c) == name) {
            *which = c;
            return true;
        }
    }
    return false;
}

// ORVANE_BENCH_DIR wins; otherwise a per-user folder is used, for example /tmp/orvane-bench-1000
// for uid 1000.
QString Folder()
{
    const QString wanted = qEnvironmentVariable("ORVANE_BENCH_DIR");
    return wanted.isEmpty() ? QStringLiteral("/tmp/orvane-bench-%1").arg(::getuid()) : wanted;
}

// Returns an existing image whose name matches, such as "data-100000.iso", without checking its
// contents; returns an empty string on any failure.
QString Image(Case which, int entries)
{
    const Shape shape = ShapeOf(which, entries);
    const QString folder = Folder();
    QDir().mkpath(folder);
    const QString image =
        QStringLiteral("%1/%2-%3.iso").arg(folder, CaseName(which)).arg(EntriesOf(shape));
    if (QFileInfo(image).isFile())
        return image;
    const QString source = image + QStringLiteral(".src");
    // A source tree left by an interrupted run is removed before writing afresh.
    QDir(source).removeRecursively();
    Print(QStringLiteral("building %1 (%2 entries)").arg(image).arg(EntriesOf(shape)));
    if (!MakeSource(source, shape)) {
        Print(QStringLiteral("cannot write the files below %1").arg(source));
        return {};
    }
    // The tool writes to ".part", and only a successful build is renamed, so an interrupted build
    // leaves nothing the isFile check above would take as finished.
    const QString part = image + QStringLiteral(".part");
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList common{QStringLiteral("-quiet"),
                             QStringLiteral("-R"),
                             QStringLiteral("-J"),
                             QStringLiteral("-joliet-long"),
                             QStringLiteral("-o"),
                             part,
                             source};
    if (shape.xorriso)
        tool.start(QStringLiteral("xorriso"),
                   QStringList{QStringLiteral("-as"), QStringLiteral("mkisofs")} + common);
    else
        tool.start(ToolPaths::Resolve(ToolPaths::Mkisofs), common);
    // Waits without a time limit; a tool that never started also counts as failed.
    const bool built = tool.waitForFinished(-1) && tool.exitStatus() == QProcess::NormalExit &&
                       tool.exitCode() == 0;
    // The source tree is removed whether or not the build succeeded.
    QDir(source).removeRecursively();
    if (!built || !QFile::rename(part, image)) {
        QFile::remove(part);
        Print(QStringLiteral("building %1 failed").arg(image));
        return {};
    }
    return image;
}

// Flushes each line so progress shows at once even when standard output is a pipe.
void Print(const QString& text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Wall-clock milliseconds from before start-up to exit, or -1 when the tool fails to start,
// crashes or exits with a nonzero code. An empty environment means the tool inherits this
// process's environment. Output is merged and read away, then discarded, so the tool never blocks
// on a full pipe.
double ToolMs(const QString& program, const QStringList& arguments,
              const QProcessEnvironment& environment)
{
    QElapsedTimer clock;
    clock.start();
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    if (!environment.isEmpty())
        tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    if (!tool.waitForStarted(-1))
        return -1;
    while (tool.state() != QProcess::NotRunning) {
        tool.waitForReadyRead(-1);
        tool.readAll();
    }
    tool.readAll();
    const double ms = clock.nsecsElapsed() / 1e6;
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0 ? ms : -1;
}

// Starts two runs of the same program at once and returns the time until both have ended, or -1 if
// either crashed or exited with a nonzero code.
double ToolsSideBySideMs(const QString& program, const QStringList& first,
                         const QStringList& second)
{
    QElapsedTimer clock;
    clock.start();
    QProcess a;
    QProcess b;
    for (QProcess* tool : {&a, &b}) {
        tool->setProcessChannelMode(QProcess::MergedChannels);
        // Output is drained as it comes, so neither tool waits on a full pipe.
        QObject::connect(tool, &QProcess::readyRead, tool, [tool]() { tool->readAll(); });
    }
    a.start(program, first);
    b.start(program, second);
    QEventLoop loop;
    const auto check = [&]() {
        if (a.state() == QProcess::NotRunning && b.state() == QProcess::NotRunning)
            loop.quit();
    };
    QObject::connect(&a, &QProcess::finished, &loop, check);
    QObject::connect(&b, &QProcess::finished, &loop, check);
    QObject::connect(&a, &QProcess::errorOccurred, &loop, check);
    QObject::connect(&b, &QProcess::errorOccurred, &loop, check);
    // If both have already stopped, no later signal would quit the loop, so exec is skipped.
    if (a.state() != QProcess::NotRunning || b.state() != QProcess::NotRunning)
        loop.exec();
    const double ms = clock.nsecsElapsed() / 1e6;
    for (QProcess* tool : {&a, &b})
        if (tool->exitStatus() != QProcess::NormalExit || tool->exitCode() != 0)
            return -1;
    return ms;
}

namespace {
// User plus system time in milliseconds; 1 s user and 250000 µs system give 1250. For
// RUSAGE_CHILDREN only children that have ended and been waited for are counted.
double CpuMs(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}
} // namespace

double SelfCpuMs()
{
    return CpuMs(RUSAGE_SELF);
}

double ChildrenCpuMs()
{
    return CpuMs(RUSAGE_CHILDREN);
}

// ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives MiB; it is the peak over the whole
// process so far.
double PeakRssMiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Calls start, then runs an event loop that asks done on each heartbeat, about every millisecond.
// maxFreezeMs is the longest gap between beats, the time the loop was blocked on this thread. ms
// is set only when done turned true within limitMs; on timeout it keeps LoopRun's default. Because
// done is asked only on a beat, the time is rounded up to the next beat.
LoopRun RunUntil(const std::function<void()>& start, const std::function<bool()>& done, int limitMs)
{
    LoopRun run;
    QEventLoop loop;
    QElapsedTimer clock;
    QElapsedTimer sinceBeat;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    bool finished = false;
    QObject::connect(&heartbeat, &QTimer::timeout, &loop, [&]() {
        run.maxFreezeMs = std::max(run.maxFreezeMs, sinceBeat.nsecsElapsed() / 1e6);
        sinceBeat.start();
        if (done()) {
            finished = true;
            loop.quit();
        } else if (clock.elapsed() > limitMs) {
            loop.quit();
        }
    });
    // The clocks start before start(), and no beat can fire until the loop runs, so time spent
    // inside start counts both in ms and as a freeze.
    heartbeat.start();
    clock.start();
    sinceBeat.start();
    start();
    loop.exec();
    heartbeat.stop();
    if (finished)
        run.ms = clock.nsecsElapsed() / 1e6;
    return run;
}

// Runs the event loop for ms milliseconds so pending events are handled before the next
// measurement.
void Settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Counts all descendants but not item itself; a root with two folders of three files each gives 2
// + 6 = 8.
int CountEntries(const Item& item)
{
    int count = 0;
    for (const Item& child : item.children)
        count += 1 + CountEntries(child);
    return count;
}

// Sorts its own copy; {3, 1, 2} gives 2, {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5, and an empty list
// gives 0.
double Median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

// A ratio is page time over tool time, or 0 when the tool time is zero or negative, such as the -1
// of a failed ToolMs; those zeros still enter the median. The freeze is the maximum over all
// rounds, not a median.
void Report(const QString& title, const QString& toolName, const QList<Round>& rounds)
{
    QList<double> ratios;
    QList<double> cpuRatios;
    QList<double> tool;
    QList<double> page;
    double freeze = 0;
    int number = 0;
    for (const Round& round : rounds) {
        ++number;
        ratios << (round.toolMs > 0 ? round.pageMs / round.toolMs : 0);
        cpuRatios << (round.toolCpuMs > 0 ? round.pageCpuMs / round.toolCpuMs : 0);
        tool << round.toolMs;
        page << round.pageMs;
        freeze = std::max(freeze, round.freezeMs);
        Print(QStringLiteral("  round %1: %2 %3 ms, page %4 ms (x%5; processor x%6), longest "
                             "freeze %7 ms")
                  .arg(number)
                  .arg(toolName)
                  .arg(round.toolMs, 0, 'f', 0)
                  .arg(round.pageMs, 0, 'f', 0)
                  .arg(ratios.constLast(), 0, 'f', 2)
                  .arg(cpuRatios.constLast(), 0, 'f', 2)
                  .arg(round.freezeMs, 0, 'f', 0));
    }
    Print(QStringLiteral("%1: median of %2 rounds: %3 %4 ms, page %5 ms, ratio x%6 (processor "
                         "x%7); longest freeze %8 ms; peak RSS %9 MiB")
              .arg(title)
              .arg(rounds.size())
              .arg(toolName)
              .arg(Median(tool), 0, 'f', 0)
              .arg(Median(page), 0, 'f', 0)
              .arg(Median(ratios), 0, 'f', 2)
              .arg(Median(cpuRatios), 0, 'f', 2)
              .arg(freeze, 0, 'f', 0)
              .arg(PeakRssMiB(), 0, 'f', 1));
}

// Prints the usage and fails when the case is missing or unknown. Rounds is raised to at least 1
// and entries to at least 0, where 0 means the shape's default. Words that are not numbers read as
// 0, so "abc" for rounds gives 1. Fields not given keep what parsed already held.
bool ParseArguments(int argc, char* argv[], const char* usage, Arguments* parsed)
{
    // The pages' debug texts would drown the report.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    if (argc < 2 || !ParseCase(QString::fromLocal8Bit(argv[1]), &parsed->which)) {
        Print(QStringLiteral("usage: %1 %2 [rounds] [entries]\n%3")
                  .arg(QString::fromLocal8Bit(argv[0]), CaseNames().join(QLatin1Char('|')),
                       QString::fromLatin1(usage)));
        return false;
    }
    if (argc > 2)
        parsed->rounds = std::max(1, QString::fromLocal8Bit(argv[2]).toInt());
    if (argc > 3)
        parsed->entries = std::max(0, QString::fromLocal8Bit(argv[3]).toInt());
    return true;
}

} // namespace BenchKit
