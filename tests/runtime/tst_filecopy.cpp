/*
 * Tests CFileCopy, which runs queued copy, rename, delete and make-folder tasks one after another
 * on its own thread. The tests work on real files in a fresh scratch folder for each test. Because
 * tasks finish on the copier's thread, each test polls with the QTRY macros. A Valve (a named
 * pipe) holds the copier inside one copy for as long as a test needs, so removal, clearing,
 * stopping and byte counts can be checked while that copy runs. A final Rename of a marker file
 * shows that every task queued before it has been handled.
 */
#include "runtime/files/CFileCopy.h"
#include "tests/runtime/TmpfsMount.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

// Makes any missing parent folders first, so tests can name deep paths directly. A failed QVERIFY
// or QCOMPARE here records the failure but returns only from this helper, not from the calling
// test.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

// Returns an empty array when the file cannot be opened, so a missing file fails a content
// comparison instead of needing a separate check.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A named pipe that a copy task reads from: the copy stays busy until the
// test closes it, which makes "a long copy" exact instead of a race.
class Valve final
{
public:
    // If mkfifo or open fails, m_fd stays negative; tests check IsOpen before queueing the pipe as
    // a source.
    explicit Valve(const QString& path) : m_path(path)
    {
        ::mkfifo(QFile::encodeName(path).constData(), 0600);
        // Read-write, so that opening never blocks and the copier's open finds a writer.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    }
    ~Valve() { Close(); }
    Valve(const Valve&) = delete;
    Valve& operator=(const Valve&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    QString Path() const { return m_path; }
    // The data is recorded before it is written, so Sent() holds everything pushed, and tests
    // compare the copied file with it.
    bool Push(const QByteArray& data)
    {
        m_sent += data;
        return ::write(m_fd, data.constData(), size_t(data.size())) == data.size();
    }
    QByteArray Sent() const { return m_sent; }
    // The copy task reads to the end and completes.
    void Close()
    {
        // Setting m_fd to -1 makes a second Close, for example from the destructor after an
        // explicit Close, do nothing.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    QString m_path;
    QByteArray m_sent;
    // A negative value means no descriptor is held.
    int m_fd = -1;
};

} // namespace

// init and cleanup give each test slot its own TestEnv, so files left by one test never reach the
// next.
class TestFileCopy final : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void tasksRunInOrder();
    void removeTaskTakesFirstOfTwice();
    void clearTasksDuringLongCopy();
    void remainingBytesDuringAndAfter();
    void copiersCountApart();
    void stopWhenIdle();
    void stopWhenBusy();
    void failedTasksAreRemembered();
    void copyOntoFullFileSystemFails();

private:
    // Valid only between init and cleanup, while m_env is set.
    QString path(const QString& relative) const { return m_env->Scratch() + "/" + relative; }
    // Queues a rename of a marker file; once it has moved, every earlier task is done.
    void addMarker(CFileCopy& copier, const QString& name);
    // True once the marker's Rename task has run.
    bool markerDone(const QString& name) const { return QFile::exists(path(name + ".done")); }

    std::unique_ptr<TestEnv> m_env;
};

void TestFileCopy::init()
{
    m_env = std::make_unique<TestEnv>();
}

void TestFileCopy::cleanup()
{
    m_env.reset();
}

// Because the queue runs in order, the ".done" file appears only after every task queued before
// this one.
void TestFileCopy::addMarker(CFileCopy& copier, const QString& name)
{
    writeFile(path(name), "marker");
    copier.AddTask(path(name), path(name + ".done"), CopyTask::Rename);
}

void TestFileCopy::tasksRunInOrder()
{
    writeFile(path("in/a.txt"), "a");
    writeFile(path("in/b.txt"), "b");
    writeFile(path("in/album/track.ogg"), "ogg");
    writeFile(path("in/album/extras/cover.png"), "png");

    CFileCopy copier;
    // Each step depends on the one before it.
    copier.AddTask(path("in/a.txt"), path("stage/x.txt"), CopyTask::Copy);
    copier.AddTask(path("stage/x.txt"), path("stage/y.txt"), CopyTask::Rename);
    copier.AddTask(path("in/b.txt"), path("stage/x.txt"), CopyTask::Copy);
    // Copying a folder onto a folder puts it inside the target by its own name, giving stage/album
    // and not album's contents loose in stage.
    copier.AddTask(path("in/album"), path("stage"), CopyTask::Copy);
    copier.AddTask(path("stage/album/extras"), QString(), CopyTask::Delete);
    copier.AddTask(path("stage/album"), path("stage/record"), CopyTask::Rename);
    copier.AddTask(path("stage/record/new"), QString(), CopyTask::MakeFolder);
    copier.AddTask(path("in/a.txt"), path("stage/record/new/a.txt"), CopyTask::Copy);
    copier.AddTask(path("stage/record/new"), QString(), CopyTask::MakeFolder);
    addMarker(copier, "m");
    QTRY_VERIFY_WITH_TIMEOUT(markerDone("m"), 20000);

    QCOMPARE(readFile(path("stage/y.txt")), QByteArray("a"));
    QCOMPARE(readFile(path("stage/x.txt")), QByteArray("b"));
    QCOMPARE(readFile(path("stage/record/track.ogg")), QByteArray("ogg"));
    QVERIFY(!QFileInfo::exists(path("stage/record/extras")));
    // Deleting extras from the staged copy must not touch the source tree.
    QVERIFY(QFileInfo::exists(path("in/album/extras/cover.png")));
    // Making a folder that is there already keeps what it holds.
    QCOMPARE(readFile(path("stage/record/new/a.txt")), QByteArray("a"));
    QVERIFY(!copier.HasFailures());
}

// in/a.txt is queued twice. RemoveTask drops only the first queued task with that source, so
// first-a.txt is never made but second-a.txt is.
void TestFileCopy::removeTaskTakesFirstOfTwice()
{
    writeFile(path("in/a.txt"), "a");
    writeFile(path("in/b.txt"), "b");
    Valve valve(path("valve"));
    QVERIFY(valve.IsOpen());

    CFileCopy copier;
    copier.AddTask(valve.Path(), path("stage/long.bin"), CopyTask::Copy);
    copier.AddTask(path("in/a.txt"), path("stage/first-a.txt"), CopyTask::Copy);
    copier.AddTask(path("in/b.txt"), path("stage/b.txt"), CopyTask::Copy);
    copier.AddTask(path("in/a.txt"), path("stage/second-a.txt"), CopyTask::Copy);
    QVERIFY(valve.Push(QByteArray(4096, 'v')));
    // Waiting for the first 4096 bytes proves the copier is inside the pipe copy, so the later
    // tasks are still queued when RemoveTask runs.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path("stage/long.bin")).size() == 4096, 20000);

    copier.RemoveTask(path("in/a.txt"));
    // The task being executed is not touched.
    copier.RemoveTask(valve.Path());
    // A source that was never queued is ignored.
    copier.RemoveTask(path("in/never-queued.txt"));
    addMarker(copier, "m");
    // Closing only after the marker is queued keeps the marker behind every other task.
    valve.Close();
    QTRY_VERIFY_WITH_TIMEOUT(markerDone("m"), 20000);

    QCOMPARE(readFile(path("stage/long.bin")), valve.Sent());
    QVERIFY(!QFileInfo::exists(path("stage/first-a.txt")));
    QCOMPARE(readFile(path("stage/b.txt")), QByteArray("b"));
    QCOMPARE(readFile(path("stage/second-a.txt")), QByteArray("a"));
}

// ClearTasks drops the queued copy of a.txt and the Delete of "in", so in/a.txt survives. The pipe
// copy already running carries on and also takes the 8192 bytes pushed after the clear.
void TestFileCopy::clearTasksDuringLongCopy()
{
    writeFile(path("in/a.txt"), "a");
    Valve valve(path("valve"));
    QVERIFY(valve.IsOpen());

    CFileCopy copier;
    copier.AddTask(valve.Path(), path("stage/long.bin"), CopyTask::Copy);
    copier.AddTask(path("in/a.txt"), path("stage/a.txt"), CopyTask::Copy);
    copier.AddTask(path("in"), QString(), CopyTask::Delete);
    QVERIFY(valve.Push(QByteArray(4096, 'v')));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path("stage/long.bin")).size() == 4096, 20000);

    copier.ClearTasks();
    QVERIFY(valve.Push(QByteArray(8192, 'w')));
    valve.Close();
    // Queued after ClearTasks, so the marker is not cleared away.
    addMarker(copier, "m");
    QTRY_VERIFY_WITH_TIMEOUT(markerDone("m"), 20000);

    QCOMPARE(readFile(path("stage/long.bin")), valve.Sent());
    QVERIFY(!QFileInfo::exists(path("stage/a.txt")));
    QVERIFY(QFileInfo::exists(path("in/a.txt")));
    QVERIFY(!copier.HasFailures());
}

// Queued bytes are 10000 (a.bin) plus 30000 and 5000 (the tree, counted through its subfolder),
// giving 45000. The pipe and the missing file count 0.
void TestFileCopy::remainingBytesDuringAndAfter()
{
    writeFile(path("in/a.bin"), QByteArray(10000, 'a'));
    writeFile(path("in/tree/b.bin"), QByteArray(30000, 'b'));
    writeFile(path("in/tree/sub/c.bin"), QByteArray(5000, 'c'));
    Valve valve(path("valve"));
    QVERIFY(valve.IsOpen());

    CFileCopy copier;
    // An idle copier with nothing queued reports 0.
    QCOMPARE(copier.RemainingBytes(), qint64(0));

    copier.AddTask(valve.Path(), path("stage/long.bin"), CopyTask::Copy);
    copier.AddTask(path("in/a.bin"), path("stage/a.bin"), CopyTask::Copy);
    copier.AddTask(path("in/tree"), path("stage"), CopyTask::Copy);
    copier.AddTask(path("in/missing.bin"), path("stage/missing.bin"), CopyTask::Copy);
    // The pipe counts 0 bytes; what has been copied from it is subtracted.
    QTRY_COMPARE_WITH_TIMEOUT(copier.RemainingBytes(), qint64(45000), 20000);
    QVERIFY(valve.Push(QByteArray(4096, 'v')));
    QTRY_COMPARE_WITH_TIMEOUT(copier.RemainingBytes(), qint64(45000 - 4096), 20000);
    QVERIFY(valve.Push(QByteArray(4096, 'w')));
    QTRY_COMPARE_WITH_TIMEOUT(copier.RemainingBytes(), qint64(45000 - 8192), 20000);

    valve.Close();
    // Done means 0, not the negative of the last task's bytes: a task queued
    // next on an idle copier is then never offset by them.
    QTRY_COMPARE_WITH_TIMEOUT(copier.RemainingBytes(), qint64(0), 20000);
    QCOMPARE(QFileInfo(path("stage/tree/sub/c.bin")).size(), qint64(5000));

    // A task queued on an idle copier after earlier work starts again from a count of 0.
    copier.AddTask(path("in/a.bin"), path("stage/again.bin"), CopyTask::Copy);
    QTRY_COMPARE_WITH_TIMEOUT(copier.RemainingBytes(), qint64(0), 20000);
    QCOMPARE(QFileInfo(path("stage/again.bin")).size(), qint64(10000));
    // After the Delete task the count is polled back to 0 and the file must be gone.
    copier.AddTask(path("stage/again.bin"), QString(), CopyTask::Delete);
    QTRY_COMPARE_WITH_TIMEOUT(copier.RemainingBytes(), qint64(0), 20000);
    QVERIFY(!QFileInfo::exists(path("stage/again.bin")));
}

// Each copier keeps its own count. For first: pipe 0 plus a.bin 10000, minus 4096 copied from the
// pipe, gives 5904.
void TestFileCopy::copiersCountApart()
{
    writeFile(path("in/a.bin"), QByteArray(10000, 'a'));
    writeFile(path("in/b.bin"), QByteArray(7000, 'b'));
    Valve valve(path("valve"));
    QVERIFY(valve.IsOpen());

    CFileCopy first;
    CFileCopy second;
    first.AddTask(valve.Path(), path("one/long.bin"), CopyTask::Copy);
    first.AddTask(path("in/a.bin"), path("one/a.bin"), CopyTask::Copy);
    QVERIFY(valve.Push(QByteArray(4096, 'v')));
    QTRY_COMPARE_WITH_TIMEOUT(first.RemainingBytes(), qint64(10000 - 4096), 20000);

    second.AddTask(path("in/b.bin"), path("two/b.bin"), CopyTask::Copy);
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(path("two/b.bin")).size(), qint64(7000), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(second.RemainingBytes(), qint64(0), 20000);
    // The other copier's 7000 bytes do not count here.
    QCOMPARE(first.RemainingBytes(), qint64(10000 - 4096));
    valve.Close();
    QTRY_COMPARE_WITH_TIMEOUT(first.RemainingBytes(), qint64(0), 20000);
}

// The copier thread is running from construction, with no start call. Stop ends it when no task is
// in progress.
void TestFileCopy::stopWhenIdle()
{
    CFileCopy copier;
    QVERIFY(copier.isRunning());
    copier.Stop();
    QVERIFY(copier.wait(20000));
}

// Stop during a copy lets that copy finish, but the queued copy of a.txt is never run.
void TestFileCopy::stopWhenBusy()
{
    writeFile(path("in/a.txt"), "a");
    Valve valve(path("valve"));
    QVERIFY(valve.IsOpen());

    CFileCopy copier;
    copier.AddTask(valve.Path(), path("stage/long.bin"), CopyTask::Copy);
    copier.AddTask(path("in/a.txt"), path("stage/a.txt"), CopyTask::Copy);
    QVERIFY(valve.Push(QByteArray(4096, 'v')));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path("stage/long.bin")).size() == 4096, 20000);

    copier.Stop();
    // Still inside the long copy, which it finishes.
    QVERIFY(copier.isRunning());
    QVERIFY(valve.Push(QByteArray(100, 'w')));
    valve.Close();
    // The thread can end only after the valve closes and the pipe copy reads to its end.
    QVERIFY(copier.wait(20000));
    QCOMPARE(readFile(path("stage/long.bin")), valve.Sent());
    QVERIFY(!QFileInfo::exists(path("stage/a.txt")));
}

// Each failure is recorded as the task's kind and source, in queue order.
void TestFileCopy::failedTasksAreRemembered()
{
    writeFile(path("in/a.txt"), "a");
    writeFile(path("stage/present.txt"), "p");

    CFileCopy copier;
    copier.AddTask(path("in/vanished.txt"), path("stage/vanished.txt"), CopyTask::Copy);
    copier.AddTask(path("in/vanished-folder"), path("stage"), CopyTask::Copy);
    copier.AddTask(path("in/never-there.txt"), path("stage/x.txt"), CopyTask::Rename);
    // Nothing to delete is no failure: the goal is reached.
    copier.AddTask(path("stage/never-staged.txt"), QString(), CopyTask::Delete);
    // Making a folder where a file already stands fails and leaves the file as it is.
    copier.AddTask(path("stage/present.txt"), QString(), CopyTask::MakeFolder);
    // A missing parent is not created, so this fails and no-parent stays absent.
    copier.AddTask(path("stage/no-parent/new"), QString(), CopyTask::MakeFolder);
    copier.AddTask(path("in/a.txt"), path("stage/a.txt"), CopyTask::Copy);
    addMarker(copier, "m");
    QTRY_VERIFY_WITH_TIMEOUT(markerDone("m"), 20000);

    // A failed task does not stop the queue.
    QCOMPARE(readFile(path("stage/a.txt")), QByteArray("a"));
    QVERIFY(!QFileInfo::exists(path("stage/vanished.txt")));
    QVERIFY(!QFileInfo::exists(path("stage/vanished-folder")));
    QVERIFY(copier.HasFailures());
    QCOMPARE(copier.Failures(),
             (QStringList{"copy " + path("in/vanished.txt"), "copy " + path("in/vanished-folder"),
                          "rename " + path("in/never-there.txt"),
                          "make folder " + path("stage/present.txt"),
                          "make folder " + path("stage/no-parent/new")}));
    QVERIFY(QFileInfo(path("stage/present.txt")).isFile());
    QVERIFY(!QFileInfo::exists(path("stage/no-parent")));

    // ResetFailures empties the list, so HasFailures turns false.
    copier.ResetFailures();
    QVERIFY(!copier.HasFailures());
    QVERIFY(copier.Failures().isEmpty());
}

// The 512 KiB tmpfs cannot hold a 1 MiB file. The test is skipped when the mount cannot be made,
// for example without the rights to mount.
void TestFileCopy::copyOntoFullFileSystemFails()
{
    TmpfsMount small(path("small"), 512 * 1024);
    if (!small.Mounted())
        QSKIP(qPrintable(small.Reason()));
    writeFile(path("in/big.bin"), QByteArray(1 << 20, 'x'));
    writeFile(path("in/folder/big.bin"), QByteArray(1 << 20, 'y'));
    writeFile(path("in/small.bin"), QByteArray(1000, 's'));

    CFileCopy copier;
    copier.AddTask(path("in/big.bin"), small.Path() + "/big.bin", CopyTask::Copy);
    // The folder copy lands at small/folder, which is why folder/big.bin is checked there.
    copier.AddTask(path("in/folder"), small.Path(), CopyTask::Copy);
    copier.AddTask(path("in/small.bin"), small.Path() + "/small.bin", CopyTask::Copy);
    addMarker(copier, "m");
    QTRY_VERIFY_WITH_TIMEOUT(markerDone("m"), 20000);

    QCOMPARE(copier.Failures(),
             (QStringList{"copy " + path("in/big.bin"), "copy " + path("in/folder")}));
    // No truncated copy is left to end up in an image.
    QVERIFY(!QFileInfo::exists(small.Path() + "/big.bin"));
    QVERIFY(!QFileInfo::exists(small.Path() + "/folder/big.bin"));
    // The 1000-byte file still fits after the two failed copies, so a failure does not leave the
    // volume filled.
    QCOMPARE(QFileInfo(small.Path() + "/small.bin").size(), qint64(1000));
}

QTEST_GUILESS_MAIN(TestFileCopy)
#include "tst_filecopy.moc"
