/*
 * Tests the choice of data folder and the switchable log. ChooseDataDir's fallbacks are driven
 * from a table. DataDir is checked to create its own folder. WriteLog is checked for its on/off
 * file, one stamped line per text line, a log made anew after removal, and whole lines under
 * concurrent threads. Tests that touch files build a TestEnv first, and cleanup removes the switch
 * file after each test so none leaks into the next.
 */
#include "runtime/files/Log.h"
#include "runtime/files/Paths.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <unistd.h>

class TestPathsLog : public QObject
{
    Q_OBJECT

private:
    // Logging is on while a file exists at LogSwitchPath: an empty file turns it on, and removing
    // it turns it off.
    static void SetSwitch(bool on)
    {
        QFile file(Util::LogSwitchPath());
        if (on) {
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
        } else {
            file.remove();
        }
    }

    // Returns no lines when the log is missing. Otherwise the last element is the empty text after
    // the final line feed, which callers take off.
    static QStringList LogLines()
    {
        QFile file(Util::LogFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
    }

private slots:
    void cleanup() { SetSwitch(false); }

    // Each row gives the folder the platform reported, the home folder, and the folder expected
    // back. A trailing slash is trimmed. An empty, relative, root or system folder, or one under
    // /var/root, falls back to home plus /.local/share/orvane. With a home of "/" or none, the
    // fallback is /tmp/orvane- followed by the user id.
    void dataFolderRules_data()
    {
        QTest::addColumn<QString>("reported");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("expected");
        const QString uidFolder = QStringLiteral("/tmp/orvane-%1").arg(getuid());
        QTest::newRow("usual") << "/home/ann/.local/share/orvane"
                               << "/home/ann"
                               << "/home/ann/.local/share/orvane";
        QTest::newRow("trailing slash") << "/home/ann/data/"
                                        << "/home/ann"
                                        << "/home/ann/data";
        QTest::newRow("empty") << ""
                               << "/home/ann"
                               << "/home/ann/.local/share/orvane";
        QTest::newRow("/var/root") << "/var/root/Library"
                                   << "/home/ann"
                                   << "/home/ann/.local/share/orvane";
        QTest::newRow("system folder") << "/tmp"
                                       << "/home/ann"
                                       << "/home/ann/.local/share/orvane";
        QTest::newRow("root folder") << "/"
                                     << "/home/ann"
                                     << "/home/ann/.local/share/orvane";
        QTest::newRow("relative") << "data"
                                  << "/home/ann"
                                  << "/home/ann/.local/share/orvane";
        QTest::newRow("no usable home") << ""
                                        << "/" << uidFolder;
        QTest::newRow("no home at all") << ""
                                        << "" << uidFolder;
    }

    void dataFolderRules()
    {
        QFETCH(QString, reported);
        QFETCH(QString, home);
        QFETCH(QString, expected);
        QCOMPARE(Util::ChooseDataDir(reported, home), expected);
    }

    void dataFolderIsCreated()
    {
        TestEnv env;
        const QString folder = env.DataDir() + QStringLiteral("/data");
        // The folder must be absent beforehand, so the check proves DataDir itself made it.
        QVERIFY(!QDir(folder).exists());
        QCOMPARE(Util::DataDir(), folder);
        QVERIFY(QDir(folder).exists());
        QVERIFY(!Util::DataDir().isEmpty());
    }

    void logSwitch()
    {
        TestEnv env;
        SetSwitch(false);
        // With the switch file absent, not even an empty log file is created.
        Util::WriteLog(QStringLiteral("not written"));
        QVERIFY(!QFile::exists(Util::LogFilePath()));

        SetSwitch(true);
        Util::WriteLog(QStringLiteral("first"));
        // A tool's "\r\n", a message's own line breaks: no blank and no unstamped lines.
        Util::WriteLog(QStringLiteral("ends in a line feed\n"));
        Util::WriteLog(QStringLiteral("ends in a carriage return and line feed\r\n"));
        Util::WriteLog(QStringLiteral("two lines\nin one message"));
        // A message of only a line feed leaves no line. The five calls above therefore yield five
        // lines, two of them from the message split at its line feed.
        Util::WriteLog(QStringLiteral("\n"));
        SetSwitch(false);
        Util::WriteLog(QStringLiteral("after the switch went"));

        QStringList lines = LogLines();
        QCOMPARE(lines.takeLast(), QString()); // the split's remainder after the last line feed
        const QRegularExpression stamp(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "));
        QStringList texts;
        for (const QString& line : lines) {
            QVERIFY2(stamp.match(line).hasMatch(), qPrintable(line));
            // The stamp "YYYY-MM-DD HH:MM:SS " is 4+1+2+1+2+1+2+1+2+1+2+1 = 20 characters, so
            // mid(20) leaves only the text.
            texts << line.mid(20);
        }
        QCOMPARE(texts, QStringList({"first", "ends in a line feed",
                                     "ends in a carriage return and line feed", "two lines",
                                     "in one message"}));

        // The file may vanish while the program runs; the next line makes it anew.
        SetSwitch(true);
        QFile::remove(Util::LogFilePath());
        Util::WriteLog(QStringLiteral("again"));
        // One line "again" plus the empty remainder after its line feed gives 2.
        QCOMPARE(LogLines().size(), 2);
    }

    void concurrentWritersNeverInterleave()
    {
        TestEnv env;
        SetSwitch(true);
        const int writers = 6;
        const int perWriter = 300;
        QList<QThread*> threads;
        for (int w = 0; w < writers; ++w) {
            // Writer w fills its lines with 200 copies of 'a'+w, so writers 0 to 5 use a to f. A
            // line mixed from two writers breaks the pattern below.
            threads.append(QThread::create([w] {
                const QString filler(200, QLatin1Char(char('a' + w)));
                for (int i = 0; i < perWriter; ++i)
                    Util::WriteLog(
                        QStringLiteral("writer %1 line %2 %3").arg(w).arg(i).arg(filler));
            }));
        }
        for (QThread* t : threads)
            t->start();
        for (QThread* t : threads) {
            QVERIFY(t->wait(60000));
            delete t;
        }
        QStringList lines = LogLines();
        QCOMPARE(lines.takeLast(), QString());
        // 6 writers times 300 lines gives 1800 lines, with none lost or merged.
        QCOMPARE(lines.size(), writers * perWriter);
        const QRegularExpression whole(QStringLiteral(
            "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d writer (\\d) line \\d+ ([a-f])\\2{199}$"));
        for (const QString& line : lines) {
            const auto match = whole.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line.left(80)));
            // A single \d for the writer suffices because w stays below 6. The letter must be 'a'
            // plus that number; for example, writer 3 must show d.
            QCOMPARE(match.captured(2).at(0), QLatin1Char(char('a' + match.captured(1).toInt())));
        }
    }
};

QTEST_GUILESS_MAIN(TestPathsLog)
#include "tst_pathslog.moc"
