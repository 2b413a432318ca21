/*
 * Tests the disc helpers directly, with no tool started: the argument lists for burning, scanning,
 * reading and ejecting, the check on an image path, percent parsing of burn and unpack lines,
 * address and end parsing of read lines, the error cause drawn from fed output lines, the failure
 * text for a run outcome, and removing an output file only when the read changed it. Each data
 * slot fills rows that its test slot of the same name reads through QFETCH and QTEST, so each test
 * runs once per row. Tests that touch files work in the scratch folder of a fresh TestEnv.
 */
#include "runtime/disc/BurnCommand.h"
#include "runtime/disc/BurnProgress.h"
#include "runtime/disc/CopyCommand.h"
#include "runtime/disc/DiscToolErrors.h"
#include "runtime/disc/ReadOutputFile.h"
#include "runtime/disc/ReadcdProgress.h"
#include "tests/support/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Returns void because QVERIFY returns from the function it sits in; a failed open marks the test
// failed, but the caller's next step still runs.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Sets only the kind and exit code, the two fields these rows vary; every other field keeps its
// default.
RunOutcome Outcome(RunOutcome::Kind kind, int code)
{
    RunOutcome outcome;
    outcome.kind = kind;
    outcome.exitCode = code;
    return outcome;
}

} // namespace

class TestDiscTools : public QObject
{
    Q_OBJECT

private slots:
    // The image path holds a blank yet stays a single argument, last in the list, since the list
    // is not passed through a shell.
    void burnCommand()
    {
        const QStringList expected{"-v",
                                   "-eject",
                                   "dev=1,0,0",
                                   "-sao",
                                   "driveropts=burnfree",
                                   "/home/ann/My Images/disc.iso"};
        QCOMPARE(BurnCommand::DiscBurnArguments("1,0,0", "/home/ann/My Images/disc.iso"), expected);
        // A scan takes no device argument.
        QCOMPARE(BurnCommand::ScanArguments(), QStringList{"-scanbus"});
    }

    void copyCommands()
    {
        // The device and the output file are each joined to their option by '=' in one argument,
        // so the blank in the folder name needs no quoting.
        QCOMPARE(CopyCommand::ReadArguments("1,0,0", "/tmp/out dir/disc.iso"),
                 (QStringList{"-dev=1,0,0", "-f=/tmp/out dir/disc.iso"}));
        QCOMPARE(CopyCommand::EjectArguments("1,1,0"), (QStringList{"-dev=1,1,0", "-eject"}));
    }

    // The name column is the file that really exists, while the path column is what the check
    // receives, so a row can ask about a file that was never made.
    void validImage_data()
    {
        QTest::addColumn<QString>("name"); // created in the scratch folder unless empty
        QTest::addColumn<QString>("path"); // relative to the scratch folder
        QTest::addColumn<bool>("valid");
        // Together the rows show that the extension check ignores case, that blanks around the
        // path are trimmed, that only .iso is accepted, and that a missing file, a folder or an
        // empty string is rejected.
        QTest::newRow("lower case") << "disc.iso"
                                    << "disc.iso" << true;
        QTest::newRow("upper case") << "WIN.ISO"
                                    << "WIN.ISO" << true;
        QTest::newRow("blanks around") << "disc.iso"
                                       << "  disc.iso  " << true;
        QTest::newRow("img") << "disc.img"
                             << "disc.img" << false;
        QTest::newRow("missing") << ""
                                 << "gone.iso" << false;
        QTest::newRow("folder named .iso") << ""
                                           << "folder.iso" << false;
        QTest::newRow("empty") << ""
                               << "" << false;
    }

    void validImage()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        TestEnv env;
        // Made in every case so that the "folder named .iso" row finds a directory at that path;
        // the other rows never name it.
        QDir(env.Scratch()).mkdir(QStringLiteral("folder.iso"));
        if (!name.isEmpty())
            WriteFile(env.Scratch() + QLatin1Char('/') + name, "image");
        // The blanks around the name stay around the whole path.
        QString full = path;
        // Only the trimmed part is replaced, so "  disc.iso  " becomes "  <scratch>/disc.iso  ". A
        // blank path is left as it is, so the empty row passes an empty string.
        if (!path.trimmed().isEmpty())
            full.replace(path.trimmed(), env.Scratch() + QLatin1Char('/') + path.trimmed());
        QTEST(BurnCommand::IsValidImage(full), "valid");
    }

    // The expected percent is the MB written over the total MB, rounded down: 12 of 650 gives 1
    // and 4300 of 4480 gives 95. A zero total, figures that are not numbers, a line without the
    // "Track NN:" start, and header, total or fifo lines all give -1.
    void burnPercent_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("percent");
        QTest::newRow("start") << "Track 01:    0 of  650 MB written (fifo 100%) [buf  99%]  16.0x."
                               << 0;
        QTest::newRow("12 of 650")
            << "Track 01:   12 of  650 MB written (fifo 100%) [buf  99%]  16.0x." << 1;
        QTest::newRow("half") << "Track 01:  325 of  650 MB written (fifo 100%) [buf  98%]  16.0x."
                              << 50;
        QTest::newRow("done") << "Track 01:  650 of  650 MB written (fifo 100%) [buf  98%]  16.0x."
                              << 100;
        QTest::newRow("big disc")
            << "Track 01: 4300 of 4480 MB written (fifo 100%) [buf  99%]   4.0x." << 95;
        QTest::newRow("track header") << "Track 01: data   650 MB        " << -1;
        QTest::newRow("total line")
            << "Track 01: Total bytes read/written: 681574400/681574400 (332800 sectors)." << -1;
        QTest::newRow("written ( without colon") << "12 of 650 MB written (fifo 100%)" << -1;
        QTest::newRow("zero total") << "Track 01:    0 of    0 MB written (fifo 100%)" << -1;
        QTest::newRow("no figures") << "Track 01: ? of ? MB written (fifo 100%)" << -1;
        QTest::newRow("fifo line") << "wodim: fifo had 10736 puts and 10736 gets." << -1;
    }

    void burnPercent()
    {
        QFETCH(QString, line);
        QTEST(BurnProgress::Percent(line), "percent");
    }

    // A percent sign with nothing before it gives -1, as does a line with no sign at all. When
    // text before the sign is not a number, the result is 0, as "Size: 12% done" shows.
    void unpackPercent_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("percent");
        QTest::newRow("37") << " 37% 13 - f21.bin" << 37;
        QTest::newRow("no blanks before") << "5% 1 - a" << 5;
        QTest::newRow("begins with %") << "% 12" << -1;
        QTest::newRow("no percent") << "Everything is Ok" << -1;
        QTest::newRow("not a number") << "Size: 12% done" << 0;
    }

    void unpackPercent()
    {
        QFETCH(QString, line);
        QTEST(BurnProgress::UnpackPercent(line), "percent");
    }

    // Every "end:" line counts as an end line, and a value that is not a number reads as 0. The
    // trailing line break of "end:   292500\n" must not remain in rest.
    void readEnd_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isEnd");
        QTest::addColumn<int>("end");
        QTest::newRow("end") << "end:    800" << true << 800;
        QTest::newRow("end with line end") << "end:   292500\n" << true << 292500;
        QTest::newRow("not a number") << "end: many" << true << 0;
        QTest::newRow("address") << "addr:      400 cnt: 64" << false << 0;
        QTest::newRow("other") << "Sectorsize: 2048 Bytes" << false << 0;
    }

    void readEnd()
    {
        QFETCH(QString, line);
        // Starts at -1, so the value and rest are checked only when the parser wrote to end.
        int end = -1;
        QString rest;
        QTEST(ReadcdProgress::ParseEnd(line, &end, &rest), "isEnd");
        if (end != -1) {
            QTEST(end, "end");
            QVERIFY(!rest.contains(QLatin1Char('\n')));
        }
    }

    // The number after "addr:" is taken whether or not a "cnt:" part follows; a value that is not
    // a number reads as 0.
    void readAddress_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isAddress");
        QTest::addColumn<int>("address");
        QTest::newRow("with count") << "addr:      400 cnt: 64" << true << 400;
        QTest::newRow("without count") << "addr:      800\n" << true << 800;
        QTest::newRow("not a number") << "addr: ??? cnt: 64" << true << 0;
        QTest::newRow("end") << "end:    800" << false << 0;
        QTest::newRow("other") << "Time total: 4.512sec" << false << 0;
    }

    void readAddress()
    {
        QFETCH(QString, line);
        // As in readEnd, -1 means the parser never set the address, and the expected value is then
        // not compared.
        int address = -1;
        QTEST(ReadcdProgress::ParseAddress(line, &address), "isAddress");
        if (address != -1)
            QTEST(address, "address");
    }

    // Lines are fed in order and FirstCause is compared. In the write-error row a progress line
    // comes first, which on its own gives Unknown, as the "progress only" row shows.
    void errorCause_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("cause");

        // The tool and cause enums travel as ints in the data columns and are cast back with
        // DiscToolErrors::Tool.
        const int burn = DiscToolErrors::Burn;
        const int read = DiscToolErrors::Read;
        QTest::newRow("burn: no disc") << burn
                                       << QStringList{"wodim: Cannot load media with this drive!",
                                                      "wodim: No disk / Wrong disk!"}
                                       << int(DiscToolErrors::NoDisc);
        QTest::newRow("burn: too big")
            << burn << QStringList{"wodim: Data may not fit on current disk."}
            << int(DiscToolErrors::DiscTooSmall);
        QTest::newRow("burn: write error")
            << burn
            << QStringList{"Track 01:  120 of  650 MB written (fifo 100%)",
                           "wodim: Input/output error. write_g1: scsi sendcmd: no error",
                           "Sense Key: 0x3 Medium Error, Segment 0",
                           "write track data: error after 125829120 bytes",
                           "wodim: A write error occured."}
            << int(DiscToolErrors::WriteError);
        // A missing driver and a device busy with another program both map to DriveNotOpened.
        QTest::newRow("burn: no drive")
            << burn << QStringList{"wodim: No such file or directory. ", "Cannot open SCSI driver!"}
            << int(DiscToolErrors::DriveNotOpened);
        QTest::newRow("burn: drive busy")
            << burn
            << QStringList{"wodim: Error trying to open /dev/sr0 exclusively (Device or resource "
                           "busy)... retrying in 1 second."}
            << int(DiscToolErrors::DriveNotOpened);
        QTest::newRow("burn: progress only")
            << burn << QStringList{"Track 01:   12 of  650 MB written (fifo 100%)"}
            << int(DiscToolErrors::Unknown);
        QTest::newRow("read: no disc")
            << read
            << QStringList{"readom: Input/output error. test unit ready: scsi sendcmd: no error",
                           "Sense Code: 0x3A Qual 0x01 (medium not present - tray closed) Fru 0x0"}
            << int(DiscToolErrors::NoDisc);
        QTest::newRow("read: bad sectors")
            << read
            << QStringList{"Copy from SCSI (1,0,0) disk to file '/out/disc.iso'",
                           "addr:      384 cnt: 64", "Sense Key: 0x3 Medium Error, Segment 0",
                           "readom: Input/output error. Cannot read source disk"}
            << int(DiscToolErrors::ReadError);
        QTest::newRow("read: output not writable")
            << read << QStringList{"readom: Permission denied. Cannot open '/out/disc.iso'."}
            << int(DiscToolErrors::OutputNotWritable);
        // A full disk maps to OutputNotWritable, the same cause as a permission error.
        QTest::newRow("read: disk full")
            << read << QStringList{"readom: No space left on device. Cannot write"}
            << int(DiscToolErrors::OutputNotWritable);
        QTest::newRow("read: no drive")
            << read
            << QStringList{"readom: No such file or directory. Cannot open '/dev/scd255'. Cannot "
                           "open SCSI driver."}
            << int(DiscToolErrors::DriveNotOpened);
    }

    void errorCause()
    {
        QFETCH(int, tool);
        QFETCH(QStringList, lines);
        // Built with the same output path that the read rows quote in their lines.
        DiscToolErrors errors(DiscToolErrors::Tool(tool), QStringLiteral("/out/disc.iso"));
        for (const QString& line : std::as_const(lines))
            errors.Feed(line);
        QTEST(int(errors.FirstCause()), "cause");
    }

    // The text is empty whenever the tool exited with 0, even after error lines. Otherwise a known
    // cause decides the text, an unknown one quotes the exit code (255, 3), and a failed start or
    // a crash gets its own text whatever lines came before.
    void failureText_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");

        const int burn = DiscToolErrors::Burn;
        const int read = DiscToolErrors::Read;
        QTest::newRow("burn succeeded") << burn << "" << int(RunOutcome::Exited) << 0 << "";
        QTest::newRow("burn failed without a known line")
            << burn << "" << int(RunOutcome::Exited) << 255
            << "Burning the disc failed: the burning program reported error 255.";
        QTest::newRow("burn: error lines but exit 0")
            << burn << "wodim: No disk / Wrong disk!" << int(RunOutcome::Exited) << 0 << "";
        QTest::newRow("burn: no disc")
            << burn << "wodim: No disk / Wrong disk!" << int(RunOutcome::Exited) << 255
            << "Burning the disc failed: there is no writable disc in the drive.";
        QTest::newRow("burn: not started")
            << burn << "" << int(RunOutcome::FailedToStart) << -1
            << "Burning the disc failed: the burning program could not be started.";
        QTest::newRow("burn: crashed")
            << burn << "" << int(RunOutcome::Crashed) << 11
            << "Burning the disc failed: the burning program stopped unexpectedly.";
        QTest::newRow("read: no disc")
            << read << "(medium not present - tray closed)" << int(RunOutcome::Exited) << 5
            << "Copying the disc failed: there is no readable disc in the drive.";
        QTest::newRow("read: not started")
            << read << "" << int(RunOutcome::FailedToStart) << -1
            << "Copying the disc failed: the reading program could not be started.";
        QTest::newRow("read: unknown")
            << read << "" << int(RunOutcome::Exited) << 3
            << "Copying the disc failed: the reading program reported error 3.";
    }

    void failureText()
    {
        QFETCH(int, tool);
        QFETCH(QString, line);
        QFETCH(int, kind);
        QFETCH(int, code);
        // Built from the tool alone, with no output path.
        DiscToolErrors errors{DiscToolErrors::Tool(tool)};
        // Rows without a line feed an empty string, which must leave the cause unknown.
        errors.Feed(line);
        QTEST(errors.FailureText(Outcome(RunOutcome::Kind(kind), code)), "text");
    }

    // The file is removed only when the read wrote it after Arm, whether it created the file or
    // overwrote an older one. An older file the read never touched stays, and a file that never
    // existed gives false.
    void readOutputFile_data()
    {
        QTest::addColumn<bool>("existedBefore");
        QTest::addColumn<bool>("readWrites");
        QTest::addColumn<bool>("removed");
        QTest::newRow("created by the read") << false << true << true;
        QTest::newRow("overwritten by the read") << true << true << true;
        QTest::newRow("not touched by the read") << true << false << false;
        QTest::newRow("never created") << false << false << false;
    }

    void readOutputFile()
    {
        QFETCH(bool, existedBefore);
        QFETCH(bool, readWrites);
        QFETCH(bool, removed);
        TestEnv env;
        const QString path = env.Scratch() + QStringLiteral("/disc.iso");
        if (existedBefore)
            WriteFile(path, "an older image of the user");
        ReadOutputFile output;
        output.Arm(path);
        if (readWrites) {
            // The same length, so only the time tells that the read wrote it.
            WriteFile(path, existedBefore ? "a broken image by the read" : "broken");
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Moved 5 seconds ahead so that the modification time differs from the one seen at
            // Arm, even when both writes fall within the same second.
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                     QFileDevice::FileModificationTime));
        }
        QCOMPARE(output.RemoveIfWritten(), removed);
        // The file remains only where it existed or was written and was not removed.
        QCOMPARE(QFile::exists(path), (existedBefore || readWrites) && !removed);
        // A second call gives false in every row, whether the file was already removed or was
        // never the read's to remove.
        QVERIFY(!output.RemoveIfWritten());
    }
};

// Starts a QCoreApplication, so no display is needed; the .moc include that follows provides the
// meta-object code for the Q_OBJECT class declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDiscTools)
#include "tst_disctools.moc"
