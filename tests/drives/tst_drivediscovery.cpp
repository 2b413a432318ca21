/*
 * Checks how a scanbus listing line becomes a drive address and name, and how that address is
 * matched to a device node on a FakePlatform that holds the drives of each test row.
 * SplitScanbusLine only splits a line. FindOpticalDriveNode matches by the reported port, target
 * and lun, and uses the INQUIRY product only for drives that do not answer the address query.
 * ParseScanbusLine combines both into a list row and writes to the log why a line yields nothing.
 * Each matching row checks that every handle was closed and that only INQUIRY was sent. CarryCdb
 * is checked on its own against one drive that answers and one that fails.
 */
#include "pages/shared/DriveMatcher.h"
#include "pages/shared/ScanbusParser.h"
#include "runtime/files/Log.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <QTest>

using Drives = QList<FakePlatform::OpticalDrive>;
// Registers the drive list as a metatype so that QTest::addColumn<Drives> and QFETCH can carry it
// as a data column.
Q_DECLARE_METATYPE(Drives)

namespace {

// A drive line as the parse tests feed it: a tab, a three-part address, a tab, a slot number
// closed by ')', then the quoted vendor, product and revision. kDriveName is those three words
// with the product's trailing blank trimmed, joined by single spaces.
const QString kDriveLine =
    QStringLiteral("\t1,0,0\t  100) 'VENDORX' 'DVD WRITER 123 ' '1.00' Removable CD-ROM");
const QString kDriveName = QStringLiteral("VENDORX DVD WRITER 123 1.00");

// Builds a drive at the given port, target and lun. The row 'channel is not compared' sets path to
// 3 to show that path plays no part in the match.
FakePlatform::OpticalDrive Drive(const char* node, int port, int target, int lun,
                                 const char* model = "DVD WRITER 123", int path = 0)
{
    return FakePlatform::Optical(QLatin1String(node), port, target, lun, QLatin1String(model),
                                 path);
}

// A drive that cannot tell its address, so only its INQUIRY product names it.
FakePlatform::OpticalDrive NoAddress(const char* node, const QByteArray& product,
                                     bool answersInquiry = true)
{
    // With answersAddress off, the address 9,9,9 is never reported, so a match for such a drive
    // can only come from its product.
    FakePlatform::OpticalDrive drive = Drive(node, 9, 9, 9);
    drive.answersAddress = false;
    drive.answersInquiry = answersInquiry;
    drive.product = product;
    return drive;
}

// Returns a copy of the drive whose open fails, so the matcher must pass over it and try the next
// drive.
FakePlatform::OpticalDrive Locked(FakePlatform::OpticalDrive drive)
{
    drive.opens = false;
    return drive;
}

// The log is written only while the switch file exists beside the program.
class LogSwitch final
{
public:
    // Creating the switch file turns logging on, and m_on records whether that worked. The old log
    // is deleted so that Text shows only what this test wrote.
    LogSwitch()
    {
        QFile file(Util::LogSwitchPath());
        m_on = file.open(QIODevice::WriteOnly);
        QFile::remove(Util::LogFilePath());
    }
    // Removing the switch file turns logging off again for the rows that follow.
    ~LogSwitch() { QFile::remove(Util::LogSwitchPath()); }
    bool IsOn() const { return m_on; }

    // Reads the whole log file. An absent or unreadable log gives an empty string, so the contains
    // check in parseScanbusLine then fails.
    static QString Text()
    {
        QFile file(Util::LogFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

private:
    bool m_on = false;
};

} // namespace

class TestDriveDiscovery : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a line, whether it names a drive, and, for drives only, the address and
    // joined name. A trailing line end, a two-part address and a wide slot number still split.
    // Empty slots marked '*', bus headers, tool messages, quotes without the leading tab, and a
    // missing ')' after the slot do not split.
    void splitScanbusLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isDrive");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");

        QTest::newRow("drive line") << kDriveLine << true << "1,0,0" << kDriveName;
        QTest::newRow("drive line with its line end")
            << kDriveLine + QLatin1Char('\n') << true << "1,0,0" << kDriveName;
        QTest::newRow("padded vendor, wide slot number")
            << "\t0,1,0\t     1) 'HL-DT-ST' 'DVDRAM GH24NSD1 ' 'RS00' Removable CD-ROM" << true
            << "0,1,0"
            << "HL-DT-ST DVDRAM GH24NSD1 RS00";
        QTest::newRow("two-part address")
            << "\t1,0\t  100) 'VENDORX' 'DVD WRITER 123 ' '1.00'" << true << "1,0" << kDriveName;
        QTest::newRow("empty slot") << "\t1,2,0\t  102) *" << false << ""
                                    << "";
        QTest::newRow("bus header") << "scsibus1:" << false << ""
                                    << "";
        QTest::newRow("banner")
            << "wodim: Operation not permitted. Warning: Cannot raise RLIMIT_MEMLOCK limits."
            << false << ""
            << "";
        QTest::newRow("error") << "wodim: No such file or directory. " << false << ""
                               << "";
        QTest::newRow("quotes but no tab") << "Vendor_info    : 'VENDORX '" << false << ""
                                           << "";
        QTest::newRow("no closing parenthesis")
            << "\t1,0,0\t 'VENDORX' 'DVD WRITER 123 ' '1.00'" << false << ""
            << "";
    }

    void splitScanbusLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, isDrive);
        QString address;
        QString name;
        // Address and name are compared only for drive lines, so whatever SplitScanbusLine leaves
        // in them on failure is not checked.
        QCOMPARE(SplitScanbusLine(line, &address, &name), isDrive);
        if (isDrive) {
            QTEST(address, "address");
            QTEST(name, "name");
        }
    }

    // The first block matches by address: exactly three parts are needed (two- and four-part rows
    // find nothing), and a part that is not a number counts as 0, so "x,,0" finds the drive at
    // 0,0,0. The second block covers drives that report no address. There an empty product
    // matches, a product ends at its first zero byte, and an inner double blank still matches.
    void findDrive_data()
    {
        QTest::addColumn<Drives>("drives");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");

        const Drives twoOnOnePort{Drive("/dev/sr0", 1, 0, 0), Drive("/dev/sr1", 1, 1, 0)};
        QTest::newRow("first of two on one port") << twoOnOnePort << "1,0,0"
                                                  << "/dev/sr0";
        QTest::newRow("second of two on one port") << twoOnOnePort << "1,1,0"
                                                   << "/dev/sr1";
        QTest::newRow("other port") << twoOnOnePort << "2,0,0"
                                    << "";
        QTest::newRow("other lun") << twoOnOnePort << "1,0,1"
                                   << "";
        QTest::newRow("channel is not compared")
            << Drives{Drive("/dev/sr0", 1, 0, 0, "DVD WRITER 123", 3)} << "1,0,0"
            << "/dev/sr0";
        QTest::newRow("parts that are no numbers count 0")
            << Drives{Drive("/dev/sr0", 0, 0, 0)} << "x,,0"
            << "/dev/sr0";
        QTest::newRow("two-part address") << twoOnOnePort << "1,0"
                                          << "";
        QTest::newRow("four-part address") << twoOnOnePort << "1,0,0,0"
                                           << "";
        // Both drives sit at 1,0,0 but the first cannot be opened, so /dev/sr1 is expected: a
        // failed open moves on to the next drive instead of ending the search.
        QTest::newRow("drive that cannot be opened is skipped")
            << Drives{Locked(Drive("/dev/sr0", 1, 0, 0)), Drive("/dev/sr1", 1, 0, 0)} << "1,0,0"
            << "/dev/sr1";
        QTest::newRow("no drives") << Drives{} << "1,0,0"
                                   << "";

        QTest::newRow("product names the drive")
            << Drives{NoAddress("/dev/sr0", "DVD WRITER 123")} << "1,0,0"
            << "/dev/sr0";
        QTest::newRow("product picks the second drive")
            << Drives{NoAddress("/dev/sr0", "BD COMBO 9"), NoAddress("/dev/sr1", "DVD WRITER 123")}
            << "1,0,0"
            << "/dev/sr1";
        QTest::newRow("product with inner double blank")
            << Drives{NoAddress("/dev/sr0", "DVD  WRITER 123")} << "1,0,0"
            << "/dev/sr0";
        QTest::newRow("empty product matches any name")
            << Drives{NoAddress("/dev/sr0", QByteArray())} << "1,0,0"
            << "/dev/sr0";
        QTest::newRow("product ends at a zero byte")
            << Drives{NoAddress("/dev/sr0", QByteArray("DVD WRITER\0XYZ", 14))} << "1,0,0"
            << "/dev/sr0";
        QTest::newRow("product of another drive")
            << Drives{NoAddress("/dev/sr0", "BD COMBO 9")} << "1,0,0"
            << "";
        QTest::newRow("INQUIRY fails")
            << Drives{NoAddress("/dev/sr0", "DVD WRITER 123", false)} << "1,0,0"
            << "";
        // This drive answers 2,0,0. Its model fits the name, but the reported address differs, so
        // no node is found.
        QTest::newRow("an answered address is not second-guessed by the product")
            << Drives{Drive("/dev/sr0", 2, 0, 0)} << "1,0,0"
            << "";
    }

    // Each row gets its own TestEnv and FakePlatform, so drives and recorded commands do not carry
    // over between rows.
    void findDrive()
    {
        QFETCH(Drives, drives);
        QFETCH(QString, address);
        TestEnv env;
        FakePlatform machine;
        for (const FakePlatform::OpticalDrive& drive : std::as_const(drives))
            machine.AddOpticalDrive(drive);

        // An empty expected string means that no drive may match.
        QTEST(FindOpticalDriveNode(address, kDriveName, machine), "expected");
        // Every handle the matcher opened must be closed again, including handles to drives it
        // rejected.
        QCOMPARE(machine.OpenHandleCount(), 0);
        // Only the standard INQUIRY ever goes to a drive.
        for (const QByteArray& cdb : machine.SentCommands())
            QCOMPARE(cdb, QByteArray("\x12\x00\x00\x00\x24\x00", 6));
    }

    // Each row gives the expected list row (node and name joined by ': ', then the address) or an
    // empty list, plus text the log must contain. The machine's drives sit at 1,0,0 and 1,1,0, so
    // a line at 3,0,0 names a drive the system does not have.
    void parseScanbusLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QString>("logged");

        QTest::newRow("drive found")
            << kDriveLine << QStringList{QStringLiteral("/dev/sr0: ") + kDriveName, "1,0,0"} << "";
        QTest::newRow("drive the system does not know")
            << "\t3,0,0\t  300) 'VENDORX' 'DVD WRITER 123 ' '1.00' Removable CD-ROM"
            << QStringList{} << "GetCDRNoToDriver return null";
        QTest::newRow("two-part address")
            << "\t1,0\t  100) 'VENDORX' 'DVD WRITER 123 ' '1.00' Removable CD-ROM" << QStringList{}
            << "GetCDRNoToDriver not valid1,0";
        QTest::newRow("empty slot")
            << "\t1,2,0\t  102) *" << QStringList{} << "\t1,2,0\t  102) *Not match the RegExp";
        QTest::newRow("header") << "scsibus1:" << QStringList{} << "scsibus1:Not match the RegExp";
    }

    // QVERIFY on IsOn stops the row if the switch file cannot be created, because the log checks
    // would be meaningless without logging.
    void parseScanbusLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, logged);
        TestEnv env;
        LogSwitch log;
        QVERIFY(log.IsOn());
        FakePlatform machine;
        machine.AddOpticalDrive(Drive("/dev/sr0", 1, 0, 0));
        machine.AddOpticalDrive(Drive("/dev/sr1", 1, 1, 0));

        QTEST(ParseScanbusLine(line), "row");
        // An empty expected text skips the log check. On failure the whole log is printed to show
        // what was written.
        if (!logged.isEmpty())
            QVERIFY2(LogSwitch::Text().contains(logged), qPrintable(LogSwitch::Text()));
    }

    // CarryCdb returns true for the drive that answers INQUIRY, and false both for the drive set
    // to fail it and for handle -1.
    void carryCdbReportsTheSystemAnswer()
    {
        TestEnv env;
        FakePlatform machine;
        machine.AddOpticalDrive(NoAddress("/dev/sr0", "DVD WRITER 123"));
        machine.AddOpticalDrive(NoAddress("/dev/sr1", "DVD WRITER 123", false));
        const unsigned char inquiry[6] = {0x12, 0, 0, 0, 0x24, 0};

        unsigned char reply[36] = {};
        const int good = machine.OpenDrive(QStringLiteral("/dev/sr0"));
        QVERIFY(CarryCdb(machine, good, inquiry, 6, reply, 36, ScsiDataIn));
        // In standard INQUIRY data, bytes 16 to 31 hold the product, padded with blanks to 16
        // bytes, so 'DVD WRITER 123' comes back with two trailing blanks.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(reply + 16), 16),
                 QByteArray("DVD WRITER 123  "));
        const int bad = machine.OpenDrive(QStringLiteral("/dev/sr1"));
        QVERIFY(!CarryCdb(machine, bad, inquiry, 6, reply, 36, ScsiDataIn));
        QVERIFY(!CarryCdb(machine, -1, inquiry, 6, reply, 36, ScsiDataIn));
        // The handle to sr1 is closed as well, because OpenDrive succeeded for it even though its
        // INQUIRY fails.
        machine.CloseDrive(good);
        machine.CloseDrive(bad);
    }
};

// Runs the tests under a QCoreApplication, because nothing here needs widgets.
QTEST_GUILESS_MAIN(TestDriveDiscovery)
#include "tst_drivediscovery.moc"
