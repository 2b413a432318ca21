/*
 * Implements the child side of the stick tests and the parent's reading of it. Run builds the
 * application, takes the part name and its arguments and answers with key=value lines on standard
 * output. The write part drives the burn page with a scripted user on the loop-stick platform;
 * Write starts that part as a given account and collects its log lines. PolkitRules produces the
 * script the sandbox's polkitd gets.
 */
#include "tests/usb/StickParts.h"

#include "pages/burn/CBurnDialog.h"
#include "platform/LinuxPlatform.h"
#include "platform/UDisks2Volume.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnv.h"
#include "tests/usb/LoopStickPlatform.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <cstdio>

namespace {

// Newlines become a literal \n so each value stays on one key=value line; Write undoes this for
// log lines. Flushing lets the parent see lines already printed even if the child is killed later.
void Print(const QString& key, const QString& value)
{
    QString flat = value;
    flat.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    std::printf("%s=%s\n", qPrintable(key), qPrintable(flat));
    std::fflush(stdout);
}

// Arguments are NODE FILESYSTEM LABEL; results travel in printed lines, so the exit code is 0 even
// when formatting fails.
int Format(const QStringList& arguments)
{
    const QString node = arguments.value(0);
    const FormatOutcome outcome =
        UDisks2Volume::Format(node, arguments.value(1), arguments.value(2));
    Print(QStringLiteral("ok"), outcome.ok ? QStringLiteral("1") : QStringLiteral("0"));
    Print(QStringLiteral("mount"), outcome.mountPoint);
    Print(QStringLiteral("error"), outcome.error);
    if (!outcome.ok)
        return 0;
    // The user writes through the mount, and unmounts again.
    QFile probe(QDir(outcome.mountPoint).filePath(QStringLiteral("probe.txt")));
    const bool wrote = probe.open(QIODevice::WriteOnly) && probe.write("written by a user\n") > 0;
    probe.close();
    Print(QStringLiteral("wrote"), wrote ? QStringLiteral("1") : QStringLiteral("0"));
    QString error;
    // Prints 1 on success, otherwise the error text itself.
    Print(QStringLiteral("unmounted"),
          UDisks2Volume::Unmount(node, &error) ? QStringLiteral("1") : error);
    return 0;
}

int WritePart(const QStringList& arguments)
{
    const QString image = arguments.value(0);
    const int scheme = arguments.value(1).toInt();
    const QString fileSystem = arguments.value(2);
    const QString node = arguments.value(3);
    TestEnv env;
    LoopStickPlatform machine(node);
    ScriptedPrompter user;
    // Not strict, so unplanned questions are logged for the parent instead of failing the run;
    // AskWithImage is answered 1 once.
    user.SetStrict(false);
    user.AnswerAskWithImage(1);
    // ASK "1" answers yes and any other non-empty value no; without ASK no Ask answer is planned.
    if (!arguments.value(4).isEmpty())
        user.AnswerAsk(arguments.value(4) == QLatin1String("1"));
    CBurnDialog page;
    page.findChild<QLineEdit*>(QStringLiteral("isofile"))->setText(image);
    page.findChild<QRadioButton*>(QStringLiteral("rusb"))->click();
    // The scheme is a combo index; the file system is chosen only when the page leaves that combo
    // enabled.
    page.findChild<QComboBox*>(QStringLiteral("ptlist"))->setCurrentIndex(scheme);
    auto* fs = page.findChild<QComboBox*>(QStringLiteral("sysfilelist"));
    if (fs->isEnabled())
        fs->setCurrentText(fileSystem);
    page.findChild<QLineEdit*>(QStringLiteral("volumelab"))->setText(QStringLiteral("ORVANE"));
    page.onBurn();
    // The write runs while events flow; the parent's timeout bounds it.
    while (page.Writing())
        QTest::qWait(50);
    for (const QString& line : user.Log())
        Print(QStringLiteral("log"), line);
    // 1 means the FAT mount was replaced by a folder because the kernel lacks vfat.
    Print(QStringLiteral("stood-in"),
          machine.MountStoodIn() ? QStringLiteral("1") : QStringLiteral("0"));
    return 0;
}

} // namespace

namespace StickParts {

int Run(int argc, char** argv)
{
    QApplication app(argc, argv);
    // mtools is told not to judge the geometry of a loop device.
    qputenv("MTOOLS_SKIP_CHECK", "1");
    // Index 1 holds the --as-user switch: "prog --as-user capacity /dev/loop3" gives part capacity
    // and arguments {/dev/loop3}.
    const QStringList all = QApplication::arguments();
    const QString part = all.value(2);
    const QStringList arguments = all.mid(3);
    if (part == QLatin1String("capacity")) {
        Print(QStringLiteral("capacity"),
              QString::number(LinuxPlatform().VolumeCapacity(arguments.value(0))));
        return 0;
    }
    if (part == QLatin1String("refusal")) {
        LinuxPlatform platform;
        Print(QStringLiteral("refusal"),
              platform.StickWriteRefusal(arguments.value(0), arguments.value(1) == "1"));
        return 0;
    }
    if (part == QLatin1String("format"))
        return Format(arguments);
    if (part == QLatin1String("write"))
        return WritePart(arguments);
    std::fprintf(stderr, "unknown part %s\n", qPrintable(part));
    // Exit code 2 marks an unknown part; every known part returns 0.
    return 2;
}

QByteArray PolkitRules()
{
    // Actions outside udisks2 are left to other rules; Nobody's account is allowed every udisks2
    // action; Other's account is denied actions whose id starts with open-device and allowed the
    // rest; any other user is left unhandled.
    return QByteArray("polkit.addRule(function(action, subject) {\n"
                      "    if (action.id.indexOf(\"org.freedesktop.udisks2.\") != 0)\n"
                      "        return polkit.Result.NOT_HANDLED;\n"
                      "    if (subject.user == \"") +
           AsUser::Nobody().name.toLatin1() +
           "\")\n"
           "        return polkit.Result.YES;\n"
           "    if (subject.user == \"" +
           AsUser::Other().name.toLatin1() +
           "\")\n"
           "        return action.id.indexOf(\"org.freedesktop.udisks2.open-device\") == 0\n"
           "                   ? polkit.Result.NO : polkit.Result.YES;\n"
           "    return polkit.Result.NOT_HANDLED;\n"
           "});\n";
}

Written Write(const AsUser::Account& account, const QString& image, int scheme,
              const QString& fileSystem, const QString& node, int timeoutMs, const QString& ask,
              const QProcessEnvironment& environment)
{
    Written written;
    // Matches Run's write part: image, scheme, file system, node and the optional ASK.
    QStringList arguments{QStringLiteral("write"), image, QString::number(scheme), fileSystem,
                          node};
    if (!ask.isEmpty())
        arguments << ask;
    const AsUser::Result result = AsUser::RunPart(account, arguments, timeoutMs, environment);
    // ended needs the result's ended flag and exit code 0; output keeps the whole text for
    // diagnosis.
    written.ended = result.ended && result.exitCode == 0;
    written.output = result.output;
    const QStringList lines = result.output.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // Only log= lines are kept, with Print's escapes turned back, e.g. "log=Message: a\nb"
        // gives "Message: a", a newline, then "b".
        if (line.startsWith(QLatin1String("log=")))
            written.log << line.mid(4).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    }
    return written;
}

} // namespace StickParts
