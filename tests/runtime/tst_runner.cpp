/*
 * Tests the tool-running layer in three parts: how LineSplitter cuts raw output into pieces, how
 * CRunCommandThread delivers those pieces and ends its runs, and how ToolRun runs a tool in a
 * blocking call. For CRunCommandThread the tests cover per-line and batched signals, the single
 * sigfinished, outcomes, terminate, and deletion while a tool is running. For ToolRun they cover
 * stop flags and bounds. Most runs use small fake programs from the test folder. Several of those
 * print their process id on the first line, which pidFrom reads so that processGone can confirm
 * the tool really ended. A Recorder is connected before Start and logs every signal in the order
 * it arrives.
 */
#include "runtime/extract/ExtractProgress.h"
#include "runtime/files/Log.h"
#include "runtime/files/Paths.h"
#include "runtime/tools/CRunCommandThread.h"
#include "runtime/tools/LineSplitter.h"
#include "runtime/tools/ToolPaths.h"
#include "runtime/tools/ToolRun.h"
#include "tests/support/TestEnv.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <memory>

namespace {

// Path of a fake tool under the test folder's "fakes/runner" directory.
QString fake(const char* name)
{
    return QStringLiteral(ORVANE_TEST_DIR "/fakes/runner/") + QLatin1String(name);
}

// Gone, or ended and not yet reaped by whoever inherited it.
bool processGone(qint64 pid)
{
    // Signal 0 only tests whether the process exists; ESRCH means it does not. Any other result
    // falls through to /proc.
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // No stat file means no such process.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The command name in parentheses can itself contain ")", so the last one is taken. The state
    // letter sits two characters after it: in "42 (ticker) Z 1", that is "Z", a zombie, which
    // counts as gone.
    const qsizetype end = text.lastIndexOf(')');
    return end > 0 && text.mid(end + 2, 1) == "Z";
}

// Records what a runner delivers to the GUI thread, in order.
class Recorder final : public QObject
{
    Q_OBJECT
public:
    // Each lambda has the Recorder as its context, so the connections go away with it.
    explicit Recorder(CRunCommandThread* runner)
    {
        // lines and events are filled together, so events shows whether any line came after the
        // end.
        connect(runner, &CRunCommandThread::standoutputline, this, [this](const QString& line) {
            lines << line;
            events << QStringLiteral("line");
        });
        connect(runner, &CRunCommandThread::standoutputlines, this,
                [this](const QStringList& batch) {
                    // Must add up to lines, as lines() checks; only the delivery route differs.
                    batchedLines += batch;
                    batchSizes << int(batch.size());
                    // A batch comes before the end of the run, never after.
                    if (finished > 0)
                        batchAfterEnd = true;
                });
        connect(runner, &CRunCommandThread::sigfinished, this, [this] {
            ++finished;
            events << QStringLiteral("finished");
        });
    }
    // Concatenation of every batch.
    QStringList batchedLines; // what standoutputlines() delivered, in order
    // Size of each batch, checked against MaxBatchLines.
    QList<int> batchSizes;
    // Set if a batch arrives after sigfinished.
    bool batchAfterEnd = false;
    QStringList lines;
    QStringList events;
    // Number of sigfinished signals seen; exactly 1 is expected after a normal end, 0 after
    // terminate or deletion.
    int finished = 0;
};

// Lines of a run plus its end, in the order a page sees them.
QStringList expectedEvents(int lines)
{
    // expectedEvents(3) gives line, line, line, finished.
    QStringList events;
    for (int i = 0; i < lines; ++i)
        events << QStringLiteral("line");
    return events << QStringLiteral("finished");
}

// The caller owns the runner; destroying it while a tool runs is exercised in deleteWhileRunning.
std::unique_ptr<CRunCommandThread> makeRunner(const QString& program,
                                              const QStringList& arguments = {})
{
    auto runner = std::make_unique<CRunCommandThread>();
    runner->SetCommand(program, arguments);
    return runner;
}

qint64 pidFrom(const QString& line)
{
    // Trims the line, drops its first four characters and parses the rest. Text that does not
    // parse gives 0, which every caller rejects with pid > 0.
    return line.trimmed().mid(4).toLongLong();
}

// The lines of one stream, in the order they came.
QStringList StreamLines(const QStringList& lines, const QString& errorLines, bool errors)
{
    // Lines containing the marker belong to standard error; errors picks that stream or the other
    // one.
    QStringList stream;
    for (const QString& line : lines)
        if (line.contains(errorLines) == errors)
            stream << line;
    return stream;
}

// Same lines, each stream in its order; or the same order where it is one stream.
bool SameLines(const QStringList& actual, const QStringList& expected, const QString& errorLines)
{
    // An empty marker means one stream, so the whole order must match. Otherwise expected out1,
    // err1, out2, err2 with marker "err" also accepts out1, out2, err1, err2.
    if (errorLines.isEmpty())
        return actual == expected;
    return actual.size() == expected.size() &&
           StreamLines(actual, errorLines, true) == StreamLines(expected, errorLines, true) &&
           StreamLines(actual, errorLines, false) == StreamLines(expected, errorLines, false);
}

} // namespace

class TestRunner final : public QObject
{
    Q_OBJECT
private slots:
    void split_data();
    void split();
    void feed_data();
    void feed();
    void longLinesStayWhole();

    void lines_data();
    void lines();
    // Runs the same rows as lines.
    void waitForFinish_data() { lines_data(); }
    void waitForFinish();
    void linesArriveAsWritten_data();
    void linesArriveAsWritten();
    void endings_data();
    void endings();
    void startFailureEndsWaitForFinish();
    void terminate_data();
    void terminate();
    // Runs the same rows as terminate.
    void deleteWhileRunning_data() { terminate_data(); }
    void deleteWhileRunning();
    void deleteLaterFromFinishedSlot();
    void manyLinesComeInFewBatches();
    void logsCommandLineAndLines();
    void realSevenZipLinesCarryNoBackspaces();
    void questionsReadTheEndOfInput();
    void toolRunToItsEnd_data();
    void toolRunToItsEnd();
    void toolRunStopped_data();
    void toolRunStopped();
    void boundsEndARun_data();
    void boundsEndARun();
    void toolEndsWithTheProgram();

private:
    // Gives the scratch folder used for gate files, trees and extraction output.
    TestEnv m_env;
};

void TestRunner::split_data()
{
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<QStringList>("pieces");

    // CR LF is dropped, while a lone LF stays on the piece.
    QTest::newRow("text CR LF") << QByteArray("text\r\n") << QStringList{"text"};
    QTest::newRow("text LF keeps LF") << QByteArray("text\n") << QStringList{"text\n"};
    // A CR ends a progress piece, and its leading blanks are kept.
    QTest::newRow("progress by CR keeps blanks")
        << QByteArray("  12%\r  13%\r") << QStringList{"  12%", "  13%"};
    // Pieces that are empty or only blanks and tabs are not delivered.
    QTest::newRow("CR LF alone") << QByteArray("\r\n") << QStringList{};
    QTest::newRow("blanks and tabs") << QByteArray(" \t  \n") << QStringList{};
    QTest::newRow("partial line") << QByteArray("ab") << QStringList{"ab"};
    // The blanks and the backspaces that erase the text leave one piece, the text as it was before
    // erasing.
    QTest::newRow("backspace runs")
        << QByteArray(" 35% 13 - f21.bin\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b                 "
                      "\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b")
        << QStringList{" 35% 13 - f21.bin"};
    // Recorded from "7zz a -bsp2": scan, then percentages with the file name.
    QTest::newRow("7-Zip 26 recording")
        << QByteArray("  0M Scan \b\b\b\b\b\b\b\b\b\b          \b\b\b\b\b\b\b\b\b\b  0%\b\b\b\b    "
                      "\b\b\b\b  8% + big.bin\b\b\b\b\b\b\b\b\b\b\b\b\b\b              \b\b\b\b\b\b"
                      "\b\b\b\b\b\b\b\b 16% + big.bin\b\b\b\b\b\b\b\b\b\b\b\b\b\b")
        << QStringList{"  0M Scan", "  0%", "  8% + big.bin", " 16% + big.bin"};
    // Each of CR, a backspace run and LF ends a piece.
    QTest::newRow("CR and backspace mixed")
        << QByteArray("a\rb\b\bc\n") << QStringList{"a", "b", "c\n"};
    QTest::newRow("UTF-8 name") << QByteArray("Grüße.txt\r\n") << QStringList{"Grüße.txt"};
    // What a terminal shows: a rewrite that backs up over part of the text
    // keeps the part before it.
    QTest::newRow("partly rewritten")
        << QByteArray(" 35% 13 - d/file0460.txt\b\b\b\b\b1.txt\b\b\b\b\b")
        << QStringList{" 35% 13 - d/file0460.txt", " 35% 13 - d/file0461.txt"};
    // The first CR ends "a"; the second one stays at the start of the next piece.
    QTest::newRow("two carriage returns in a name")
        << QByteArray("a\r\rb\n") << QStringList{"a", "\rb\n"};
}

void TestRunner::split()
{
    QFETCH(QByteArray, read);
    QFETCH(QStringList, pieces);
    // Split takes one whole read; Feed below keeps state across reads.
    QCOMPARE(LineSplitter::Split(read), pieces);
}

void TestRunner::feed_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("pieces");

    // An unfinished line is held until a later read completes it.
    QTest::newRow("line cut in two reads")
        << QList<QByteArray>{"2026 a/file_na", "me.txt\n"} << QStringList{"2026 a/file_name.txt\n"};
    QTest::newRow("cut right before the line end")
        << QList<QByteArray>{"abc", "\n"} << QStringList{"abc\n"};
    QTest::newRow("cut right before CR LF")
        << QList<QByteArray>{"abc", "\r\n"} << QStringList{"abc"};
    QTest::newRow("cut inside leading blanks")
        << QList<QByteArray>{"   ", "  x\n"} << QStringList{"     x\n"};
    // A tail with no line end is given out only by Finish.
    QTest::newRow("held until the tool ends") << QList<QByteArray>{"last"} << QStringList{"last"};
    QTest::newRow("blank tail is not a line")
        << QList<QByteArray>{"a\n", "   "} << QStringList{"a\n"};
    // Text after a NUL in the same read is dropped.
    QTest::newRow("NUL ends the read")
        << QList<QByteArray>{QByteArray("ab\0cd\n", 6)} << QStringList{"ab"};
    // A multi-byte character split between reads must be joined, not decoded half by half.
    QTest::newRow("UTF-8 character cut between reads") << QList<QByteArray>{"Gr\xc3", "\xbc\xc3\x9f"
                                                                                      "e\n"}
                                                       << QStringList{"Grüße\n"};
    // The backspace run ends " 1% a" within the first read; " 2% b" comes from Finish.
    QTest::newRow("progress pieces end at their backspaces")
        << QList<QByteArray>{" 1% a\b\b\b\b\b", " 2% b"} << QStringList{" 1% a", " 2% b"};
}

void TestRunner::feed()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, pieces);
    LineSplitter splitter;
    QStringList seen;
    for (const QByteArray& read : reads)
        seen += splitter.Feed(read);
    // Flushes the held tail, as when the tool ends.
    seen += splitter.Finish();
    QCOMPARE(seen, pieces);
}

void TestRunner::longLinesStayWhole()
{
    QByteArray data(3000, 'x');
    data += "\nnext\n";
    QBuffer buffer(&data);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    LineSplitter splitter;
    // Reads the whole device; the 3000-byte line must come out as one piece.
    const QStringList pieces = splitter.ReadPieces(buffer);
    QCOMPARE(pieces, QStringList({QString(3000, QLatin1Char('x')) + QLatin1Char('\n'),
                                  QStringLiteral("next\n")}));
}

void TestRunner::lines_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");
    // Lines of standard error, where the tool also writes to standard output:
    // each stream keeps its order, the two are read apart.
    QTest::addColumn<QString>("errorLines");

    QTest::newRow("CR progress") << fake("cr-progress") << QStringList{}
                                 << QStringList{"  12%", "  13%", "done"} << QString();
    // Progress goes to standard error and "%" marks those lines, so each stream's order is checked
    // on its own.
    QTest::newRow("backspace progress on stderr")
        << fake("backspace-progress") << QStringList{}
        << QStringList{" 35% 13 - f21.bin", " 36% 14 - f22.bin", "Everything is Ok\n"}
        << QStringLiteral("%");
    QTest::newRow("line ends and blank lines")
        << fake("line-ends") << QStringList{} << QStringList{"first", "second\n", "third"}
        << QString();
    QTest::newRow("no final line end")
        << fake("no-final-eol") << QStringList{} << QStringList{"first\n", "last"} << QString();
    QTest::newRow("stderr interleaved")
        << fake("interleaved") << QStringList{}
        << QStringList{"out1\n", "err1\n", "out2\n", "err2\n"} << QStringLiteral("err");
    QTest::newRow("3000-byte line")
        << fake("long-line") << QStringList{} << QStringList{QString(3000, QLatin1Char('x')) + "\n"}
        << QString();
    QTest::newRow("NUL byte") << fake("nul-byte") << QStringList{} << QStringList{"ab"}
                              << QString();
    // Arguments reach the tool verbatim: the blank, the empty argument and the quote are kept,
    // with no shell splitting.
    QTest::newRow("arguments with blanks")
        << fake("print-args") << QStringList{"a b", "", "c\"d", "-o/tmp/x y"}
        << QStringList{"[a b]\n", "[]\n", "[c\"d]\n", "[-o/tmp/x y]\n"} << QString();
    // No output at all still gives exactly one finished event.
    QTest::newRow("silence") << fake("silence") << QStringList{} << QStringList{} << QString();
}

void TestRunner::lines()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);

    QFETCH(QString, errorLines);

    auto runner = makeRunner(program, arguments);
    Recorder recorder(runner.get());
    QSignalSpy finished(runner.get(), &CRunCommandThread::sigfinished);
    runner->Start();
    // Waits first for sigfinished, then for the runner to end; processEvents then delivers
    // anything still pending, so the checks see every signal.
    QVERIFY(finished.wait(20000));
    QVERIFY(runner->wait(20000));
    QCoreApplication::processEvents();

    QVERIFY2(SameLines(recorder.lines, expected, errorLines), qPrintable(recorder.lines.join('|')));
    // Also proves that no line arrives after the end.
    QCOMPARE(recorder.events, expectedEvents(int(expected.size())));
    // The batched signal and the per-line signal must carry the same lines in the same order.
    QCOMPARE(recorder.batchedLines, recorder.lines);
    QVERIFY(!recorder.batchAfterEnd);
    QCOMPARE(runner->Outcome().kind, RunOutcome::Exited);
    QVERIFY(runner->Outcome().Succeeded());
}

void TestRunner::waitForFinish()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);

    QFETCH(QString, errorLines);

    auto runner = makeRunner(program, arguments);
    Recorder recorder(runner.get());
    runner->Start();
    runner->WaitForFinish();
    // Nothing processed in between: every line is in when the wait returns.
    QVERIFY2(SameLines(recorder.lines, expected, errorLines), qPrintable(recorder.lines.join('|')));
    QVERIFY(runner->Outcome().Succeeded());
    // QTRY spins the event loop until sigfinished has been counted once.
    QTRY_COMPARE(recorder.finished, 1);
}

void TestRunner::linesArriveAsWritten_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("later");
    QTest::addColumn<QStringList>("firstLines");
    QTest::addColumn<QStringList>("allLines");

    // The escapes are written as text, and the gated tool prints them as control characters.
    QTest::newRow("a line, then another with CR LF")
        << "ab\\n"
        << "c\\r\\n"
        << QStringList{"ab\n"} << QStringList{"ab\n", "c"};
    // Without a line end, "ab" is held, so nothing arrives before the gate opens.
    QTest::newRow("two letters held until the third and its CR LF")
        << "ab"
        << "c\\r\\n"
        << QStringList{} << QStringList{"abc"};
    QTest::newRow("CR progress without line feed")
        << "  12%\\r"
        << "  13%\\r" << QStringList{"  12%"} << QStringList{"  12%", "  13%"};
    // After " 1% a", four backspaces go back to column 1, four blanks are written, and four
    // backspaces go back again. " 2% b" then starts at column 1, which makes "  2% b".
    QTest::newRow("backspace progress")
        << " 1% a\\b\\b\\b\\b    \\b\\b\\b\\b"
        << " 2% b\\b\\b\\b\\b"
        << QStringList{" 1% a"}
        // As a terminal shows it: the rewrite began one place after the start.
        << QStringList{" 1% a", "  2% b"};
}

void TestRunner::linesArriveAsWritten()
{
    QFETCH(QString, first);
    QFETCH(QString, later);
    QFETCH(QStringList, firstLines);
    QFETCH(QStringList, allLines);

    // One gate file per row, so rows cannot release each other's tool.
    const QString gate = m_env.Scratch() + QStringLiteral("/gate-") + QTest::currentDataTag();
    auto runner = makeRunner(fake("gated"), {gate, first, later});
    Recorder recorder(runner.get());
    runner->Start();
    // The tool waits for the gate, so these lines came while it was still running.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.lines, firstLines, 20000);
    // The tool is still blocked, so the lines above came during the run.
    QCOMPARE(recorder.finished, 0);
    // Creating the file opens the gate and lets the tool write its second part and end.
    QFile(gate).open(QIODevice::WriteOnly);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.finished, 1, 20000);
    QCOMPARE(recorder.lines, allLines);
}

void TestRunner::endings_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("exit 0") << fake("silence") << int(RunOutcome::Exited) << 0 << QStringList{};
    QTest::newRow("non-zero exit")
        << fake("exit-code") << int(RunOutcome::Exited) << 3 << QStringList{"failing\n"};
    // For a crash, exitCode carries the signal number.
    QTest::newRow("crash") << fake("crash") << int(RunOutcome::Crashed) << int(SIGSEGV)
                           << QStringList{"dying\n"};
    // A program that fails to start reports exit code -1; endings does not compare it.
    QTest::newRow("missing program")
        << fake("no-such-tool") << int(RunOutcome::FailedToStart) << -1 << QStringList{};
    QTest::newRow("not executable")
        << fake("not-executable") << int(RunOutcome::FailedToStart) << -1 << QStringList{};
}

void TestRunner::endings()
{
    QFETCH(QString, program);
    QFETCH(int, kind);
    QFETCH(int, exitCode);
    QFETCH(QStringList, expected);

    auto runner = makeRunner(program);
    Recorder recorder(runner.get());
    RunOutcome atFinish;
    connect(runner.get(), &CRunCommandThread::sigfinished, this,
            [&] { atFinish = runner->Outcome(); });
    QSignalSpy finished(runner.get(), &CRunCommandThread::sigfinished);
    runner->Start();
    QVERIFY(finished.wait(20000));
    QVERIFY(runner->wait(20000));
    QCoreApplication::processEvents();

    // The end is readable by the page's finished slot, not only later.
    QCOMPARE(int(atFinish.kind), kind);
    // A tool that never started has no exit code worth comparing.
    if (kind != RunOutcome::FailedToStart)
        QCOMPARE(atFinish.exitCode, exitCode);
    // Only a normal exit with code 0 counts as success.
    QCOMPARE(atFinish.Succeeded(), kind == RunOutcome::Exited && exitCode == 0);
    QCOMPARE(recorder.lines, expected);
    QCOMPARE(recorder.events, expectedEvents(int(expected.size())));
}

void TestRunner::startFailureEndsWaitForFinish()
{
    auto runner = makeRunner(fake("no-such-tool"));
    Recorder recorder(runner.get());
    runner->Start();
    // WaitForFinish must return even though no tool ever ran.
    runner->WaitForFinish();
    QCOMPARE(runner->Outcome().kind, RunOutcome::FailedToStart);
    QVERIFY(recorder.lines.isEmpty());
    QTRY_COMPARE(recorder.finished, 1);
}

void TestRunner::terminate_data()
{
    QTest::addColumn<QString>("program");
    // Both tools print their process id first. The "ignores" row needs the tool ended without its
    // cooperation.
    QTest::newRow("honours SIGTERM") << fake("ticker");
    QTest::newRow("ignores SIGTERM") << fake("stubborn");
}

void TestRunner::terminate()
{
    QFETCH(QString, program);

    auto runner = makeRunner(program);
    Recorder recorder(runner.get());
    runner->Start();
    // Two lines mean the tool is running and its process id has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.lines.size() >= 2, 20000);
    const qint64 pid = pidFrom(recorder.lines.first());
    QVERIFY(pid > 0);

    runner->terminate();
    QVERIFY(runner->wait(20000));
    QCoreApplication::processEvents();
    // Counted after the first processEvents; a second processEvents must add nothing.
    const qsizetype delivered = recorder.lines.size();

    QVERIFY(processGone(pid));
    // A terminated run sends no sigfinished; its outcome is Cancelled.
    QCOMPARE(recorder.finished, 0);
    QCOMPARE(runner->Outcome().kind, RunOutcome::Cancelled);
    QVERIFY(!runner->Outcome().Succeeded());
    QCoreApplication::processEvents();
    QCOMPARE(recorder.lines.size(), delivered);
}

void TestRunner::deleteWhileRunning()
{
    QFETCH(QString, program);

    // Destroys the runner with and without an earlier terminate; both must end the tool.
    for (const bool terminateFirst : {true, false}) {
        auto runner = makeRunner(program);
        Recorder recorder(runner.get());
        runner->Start();
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.lines.isEmpty(), 20000);
        const qint64 pid = pidFrom(recorder.lines.first());
        if (terminateFirst)
            runner->terminate();
        // The destructor waits for the worker, which ends the tool.
        runner.reset();
        QVERIFY2(processGone(pid), terminateFirst ? "after terminate" : "without terminate");
        QCoreApplication::processEvents();
        QCOMPARE(recorder.finished, 0);
    }
}

void TestRunner::deleteLaterFromFinishedSlot()
{
    // What a page does with a runner whose end it has heard of.
    auto* runner = new CRunCommandThread;
    runner->SetCommand(fake("cr-progress"), {});
    // Deleting the runner from its own finished signal must complete, which the destroyed signal
    // proves.
    connect(runner, &CRunCommandThread::sigfinished, runner, &QObject::deleteLater);
    QSignalSpy destroyed(runner, &QObject::destroyed);
    runner->Start();
    QVERIFY(destroyed.wait(20000));
}

// A long output reaches the receiver in batches of lines, each one queued
// event, in order, none larger than the cap.
void TestRunner::manyLinesComeInFewBatches()
{
    // seq prints 1 to 100000, one number per line.
    const QString seq = QStandardPaths::findExecutable(QStringLiteral("seq"));
    QVERIFY(!seq.isEmpty());
    constexpr int kLines = 100000;
    auto runner = makeRunner(seq, {QString::number(kLines)});
    Recorder recorder(runner.get());
    runner->Start();
    runner->WaitForFinish();
    QVERIFY(runner->Outcome().Succeeded());
    QCOMPARE(recorder.batchedLines.size(), kLines);
    QCOMPARE(recorder.batchedLines, recorder.lines);
    QCOMPARE(recorder.batchedLines.constFirst(), QStringLiteral("1\n"));
    QCOMPARE(recorder.batchedLines.constLast(), QStringLiteral("%1\n").arg(kLines));
    // Fewer than 5000 batches means more than 20 lines per batch on average.
    QVERIFY2(recorder.batchSizes.size() < kLines / 20,
             qPrintable(QString::number(recorder.batchSizes.size())));
    QVERIFY(*std::max_element(recorder.batchSizes.begin(), recorder.batchSizes.end()) <=
            CRunCommandThread::MaxBatchLines);
}

void TestRunner::logsCommandLineAndLines()
{
    const QString logSwitch = Util::LogSwitchPath();
    // A switch file left behind would mean logging was already on before this test.
    QVERIFY2(!QFile::exists(logSwitch), "a log switch file is left in the test folder");
    QFile switchFile(logSwitch);
    QVERIFY(switchFile.open(QIODevice::WriteOnly));
    switchFile.close();
    // Removes the switch even when a check below returns early.
    const auto removeSwitch = qScopeGuard([&] { QFile::remove(logSwitch); });

    const QString program = fake("print-args");
    auto runner = makeRunner(program, {"a b", "c"});
    runner->Start();
    runner->WaitForFinish();
    QVERIFY(runner->Outcome().Succeeded());

    QFile log(Util::LogFilePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList logLines = QString::fromLocal8Bit(log.readAll()).split(QLatin1Char('\n'));
    QStringList messages;
    for (const QString& line : logLines)
        messages << line.mid(20); // after "yyyy-MM-dd hh:mm:ss "
    QVERIFY2(messages.contains(program + QStringLiteral(" a b c ")),
             qPrintable(messages.join('|')));
    const qsizetype command = messages.indexOf(program + QStringLiteral(" a b c "));
    // Each output line keeps its own line feed, but the log makes no blank line of it.
    QCOMPARE(messages.mid(command + 1, 3), (QStringList{"[a b]", "[c]", ""}));
}

// 7-Zip's "- name" lines (standard output) and its progress (standard error)
// come whole, and every progress line names one entry as 7-Zip printed it:
// read from one pipe, the two streams cut into each other's lines.
void TestRunner::realSevenZipLinesCarryNoBackspaces()
{
    const QString sevenZip = QStandardPaths::findExecutable(QStringLiteral("7zz"));
    const QString genisoimage = QStandardPaths::findExecutable(QStringLiteral("genisoimage"));
    if (sevenZip.isEmpty() || genisoimage.isEmpty())
        QSKIP("7zz or genisoimage is not installed");

    const QString tree = m_env.Scratch() + QStringLiteral("/tree");
    QSet<QString> names;
    // 20 folders of 400 files each give 8000 files of 2000 bytes, named like
    // "dir000/file0000.txt".
    for (int folder = 0; folder < 20; ++folder) {
        const QString sub = QStringLiteral("dir%1").arg(folder, 3, 10, QLatin1Char('0'));
        QVERIFY(QDir().mkpath(tree + QLatin1Char('/') + sub));
        for (int i = 0; i < 400; ++i) {
            const QString name =
                sub + QStringLiteral("/file%1.txt").arg(i, 4, 10, QLatin1Char('0'));
            QFile file(tree + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(2000, char('a' + i % 26)));
            names.insert(name);
        }
    }
    const QString iso = m_env.Scratch() + QStringLiteral("/small.iso");
    QCOMPARE(QProcess::execute(genisoimage, {"-quiet", "-R", "-J", "-o", iso, tree}), 0);

    auto runner = makeRunner(
        sevenZip, {"x", iso, "-y", "-bb3", "-bsp2", "-o" + m_env.Scratch() + "/out dir"});
    Recorder recorder(runner.get());
    runner->Start();
    runner->WaitForFinish();
    QVERIFY(runner->Outcome().Succeeded());
    QVERIFY(recorder.lines.contains(QStringLiteral("Everything is Ok\n")));
    int named = 0;
    for (const QString& line : std::as_const(recorder.lines)) {
        // No backspace may survive in any delivered line.
        QVERIFY2(!line.contains(QLatin1Char('\b')), qPrintable(line));
        if (line.startsWith(QStringLiteral("- ")))
            QVERIFY2(names.contains(line.mid(2).trimmed()) ||
                         QDir(tree).exists(line.mid(2).trimmed()),
                     qPrintable(line));
        // Progress below 100% must name one real file after the "Extracting files: " prefix; other
        // lines are skipped.
        const ExtractProgress::Update update = ExtractProgress::Parse(line);
        if (!update.valid || update.percent > 99)
            continue;
        const QString shown = update.text.mid(QStringLiteral("Extracting files: ").size());
        QVERIFY2(names.contains(shown), qPrintable(line));
        ++named;
    }
    // How many progress lines name a file depends on 7-Zip's pace.
    qInfo("%d progress lines named a file", named);
    // The last file written proves that extraction completed.
    QVERIFY(QFile::exists(m_env.Scratch() + "/out dir/dir019/file0399.txt"));
}

// A tool that asks on its standard input (7-Zip before replacing a file) gets
// the end of input at once instead of waiting for an answer nobody gives.
void TestRunner::questionsReadTheEndOfInput()
{
    // Covers both runs below; together they must finish within 10 seconds.
    QElapsedTimer clock;
    clock.start();
    auto runner = makeRunner(fake("asks"));
    Recorder recorder(runner.get());
    runner->Start();
    runner->WaitForFinish();
    QCOMPARE(runner->Outcome().kind, RunOutcome::Exited);
    // The fake exits with 255 after reading the end of input.
    QCOMPARE(runner->Outcome().exitCode, 255);
    QVERIFY2(!recorder.lines.isEmpty() &&
                 recorder.lines.last().contains(QLatin1String("no answer")),
             qPrintable(recorder.lines.join(QLatin1Char('|'))));

    // ToolRun must also give the question the end of input.
    const ToolRun run = ToolRun::Run(fake("asks"), {});
    QCOMPARE(run.outcome.exitCode, 255);
    QVERIFY(run.output.contains("no answer: end of input"));
    QVERIFY2(clock.elapsed() < 10000, "a question held the run");
}

void TestRunner::toolRunToItsEnd_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("separate");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("errors");
    QTest::newRow("merged") << fake("interleaved") << false << int(RunOutcome::Exited) << 0
                            << QByteArray("out1\nerr1\nout2\nerr2\n") << QByteArray();
    QTest::newRow("kept apart") << fake("interleaved") << true << int(RunOutcome::Exited) << 0
                                << QByteArray("out1\nout2\n") << QByteArray("err1\nerr2\n");
    QTest::newRow("exit code") << fake("exit-code") << false << int(RunOutcome::Exited) << 3
                               << QByteArray("failing\n") << QByteArray();
    QTest::newRow("missing") << fake("no-such-tool") << false << int(RunOutcome::FailedToStart)
                             << -1 << QByteArray() << QByteArray();
}

void TestRunner::toolRunToItsEnd()
{
    QFETCH(QString, program);
    QFETCH(bool, separate);
    // The fourth argument chooses whether standard error is kept apart in errors.
    const ToolRun run = ToolRun::Run(program, {}, nullptr, separate);
    QTEST(int(run.outcome.kind), "kind");
    QTEST(run.outcome.exitCode, "exitCode");
    QTEST(run.output, "output");
    QTEST(run.errors, "errors");
}

void TestRunner::toolRunStopped_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("readsOnly");
    QTest::newRow("honours SIGTERM") << fake("ticker") << false;
    // The last two rows use the same tool that ignores SIGTERM; only readsOnly differs.
    QTest::newRow("ignores SIGTERM") << fake("stubborn") << false;
    QTest::newRow("ignores SIGTERM, only reads") << fake("stubborn") << true;
}

// A stop request ends the tool, also one that ignores SIGTERM; one that only
// reads is not waited for (a closing page waits for it).
void TestRunner::toolRunStopped()
{
    QFETCH(QString, program);
    QFETCH(bool, readsOnly);
    StopFlag stop{false};
    QElapsedTimer clock;
    clock.start();
    ToolRun run;
    ToolRun::Options options;
    options.stop = &stop;
    options.readsOnly = readsOnly;
    // Run blocks until the tool ends, so it goes on a worker thread while this thread sets the
    // flag.
    QThread* worker = QThread::create([&] { run = ToolRun::Run(program, {}, options); });
    worker->start();
    // Gives the tool time to start and print its process id.
    QTest::qWait(500);
    QElapsedTimer stopping;
    stopping.start();
    stop = true;
    QVERIFY(worker->wait(20000));
    // A run that only reads must return well inside the grace period given a tool that ignores
    // SIGTERM.
    if (readsOnly)
        QVERIFY2(stopping.elapsed() < CRunCommandThread::TerminateGraceMs / 2,
                 qPrintable(QString::number(stopping.elapsed())));
    delete worker;
    QCOMPARE(run.outcome.kind, RunOutcome::Cancelled);
    // The tool's first output line carries its process id.
    const qint64 pid = pidFrom(QString::fromLatin1(run.output.split('\n').first()));
    QVERIFY(pid > 0);
    QVERIFY(processGone(pid));
    QVERIFY(clock.elapsed() < 15000);
}

void TestRunner::boundsEndARun_data()
{
    QTest::addColumn<bool>("aside"); // ToolRun on a thread instead of the runner
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("silent");
    QTest::addColumn<qint64>("maxOutput");
    QTest::addColumn<int>("ticksBeforeNoProgress");
    QTest::addColumn<int>("bound");
    // Two bounds times both ways of running give four rows, plus one for the progress callback,
    // which only ToolRun takes.
    for (const bool aside : {false, true}) {
        const char* how = aside ? "aside: " : "runner: ";
        // Each row sets one bound and leaves the others at 0.
        QTest::addRow("%ssilent too long", how)
            << aside << fake("hush") << 1 << qint64(0) << 0 << int(RunOutcome::Silence);
        QTest::addRow("%sprints too much", how)
            << aside << fake("ticker") << 0 << qint64(100) << 0 << int(RunOutcome::Output);
    }
    QTest::addRow("aside: no progress")
        << true << fake("ticker") << 0 << qint64(0) << 5 << int(RunOutcome::Progress);
}

// A tool that never ends on its own is ended at its run's bound, and the run
// ends with an outcome that says which bound it crossed.
void TestRunner::boundsEndARun()
{
    QFETCH(bool, aside);
    QFETCH(QString, program);
    QFETCH(int, silent);
    QFETCH(qint64, maxOutput);
    QFETCH(int, ticksBeforeNoProgress);
    RunBounds bounds;
    bounds.silentSeconds = silent;
    bounds.maxOutputBytes = maxOutput;
    RunOutcome outcome;
    QByteArray first;
    if (aside) {
        ToolRun::Options options;
        options.bounds = bounds;
        int ticks = 0;
        if (ticksBeforeNoProgress > 0) {
            // Counts "tick" in each printed chunk and reports no progress once five are seen:
            // chunks with 2, 2 and 1 ticks give false on the third.
            options.progresses = [&](const QByteArray& printed) {
                ticks += int(printed.count("tick"));
                return ticks < ticksBeforeNoProgress;
            };
        }
        ToolRun run;
        QThread* worker = QThread::create([&] { run = ToolRun::Run(program, {}, options); });
        worker->start();
        QVERIFY(worker->wait(30000));
        delete worker;
        outcome = run.outcome;
        first = run.output.split('\n').first();
    } else {
        auto runner = makeRunner(program);
        // Bounds are set before Start.
        runner->SetBounds(bounds);
        Recorder recorder(runner.get());
        runner->Start();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.finished, 1, 30000);
        QVERIFY(runner->wait(10000));
        outcome = runner->Outcome();
        // If no line arrived, value(0) gives an empty text, the id parses as 0 and the check below
        // fails.
        first = recorder.lines.value(0).toLatin1();
    }
    QCOMPARE(outcome.kind, RunOutcome::Bounded);
    QTEST(int(outcome.bound), "bound");
    QVERIFY(!outcome.Succeeded());
    // Every bound outcome must produce some text for a named tool.
    QVERIFY(!outcome.BoundText(QStringLiteral("xorriso")).isEmpty());
    const qint64 pid = pidFrom(QString::fromLatin1(first));
    QVERIFY(pid > 0);
    QVERIFY(processGone(pid));
}

// A program that ends without stopping its tool (killed, crashed) takes the
// tool with it.
void TestRunner::toolEndsWithTheProgram()
{
    QProcess parent;
    // The helper starts the ticker, prints its id and exits with 0 without stopping it.
    parent.start(QStringLiteral(ORVANE_RUNNER_PARENT), {fake("ticker")});
    QVERIFY(parent.waitForFinished(20000));
    QCOMPARE(parent.exitCode(), 0);
    const qint64 pid = pidFrom(QString::fromLatin1(parent.readAllStandardOutput().trimmed()));
    QVERIFY(pid > 0);
    // The ticker must be gone within five seconds of its parent ending.
    QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), 5000);
}

// Builds main around a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestRunner)
#include "tst_runner.moc"
