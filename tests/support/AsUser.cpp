/*
 * Reruns the test executable under another account through setpriv. The parent collects the
 * child's exit code and merged output, and Value reads "key=value" lines from that output.
 * Unsupported reports why this machine cannot do so, and IsPart lets the child's main recognise
 * such a run.
 */
#include "tests/support/AsUser.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <cstring>

#include <unistd.h>

namespace AsUser {

Account Nobody()
{
    return {QStringLiteral("nobody"), 65534, 65534};
}

Account Other()
{
    // Debian's "games": an ordinary account every system has.
    return {QStringLiteral("games"), 5, 60};
}

QString Unsupported()
{
    // Only root may switch user ids, so this is checked before looking for setpriv.
    if (geteuid() != 0)
        return QStringLiteral("switching to another user needs root");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        return QStringLiteral("setpriv (package util-linux) is not installed");
    return {};
}

Result RunPart(const Account& account, const QStringList& arguments, int timeoutMs,
               const QProcessEnvironment& environment)
{
    Result result;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env =
        environment.isEmpty() ? QProcessEnvironment::systemEnvironment() : environment;
    // A home of its own would need creating; the shared one for temporary
    // files serves Qt's look-ups.
    env.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // The test's own folders belong to root; the other user finds its own under HOME.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.remove(QLatin1String(name));
    process.setProcessEnvironment(env);
    // setpriv sets the real and effective user and group ids and drops supplementary groups. After
    // "--" it runs this same executable with "--as-user" first, then the caller's arguments.
    QStringList command{QStringLiteral("--reuid=%1").arg(account.uid),
                        QStringLiteral("--regid=%1").arg(account.gid),
                        QStringLiteral("--clear-groups"),
                        QStringLiteral("--"),
                        QCoreApplication::applicationFilePath(),
                        QStringLiteral("--as-user")};
    command << arguments;
    process.start(QStringLiteral("setpriv"), command);
    // Closing stdin lets a child that reads it see end of input instead of waiting.
    process.closeWriteChannel();
    result.ended = process.waitForFinished(timeoutMs);
    // On timeout the child is killed and given 5 s more. A crash or a kill leaves exitCode at -1.
    if (!result.ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

bool IsPart(int argc, char** argv)
{
    // argc > 2 makes sure argv[2], the part's name, exists.
    return argc > 2 && std::strcmp(argv[1], "--as-user") == 0;
}

QString Value(const QString& output, const QString& key)
{
    const QString prefix = key + QLatin1Char('=');
    QString value;
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // A later matching line overwrites an earlier one, so "a=1\na=2" gives "2". The "=" in the
        // prefix keeps "ab=3" from matching key "a", and no match gives an empty string.
        if (line.startsWith(prefix))
            value = line.mid(prefix.size());
    }
    return value;
}

} // namespace AsUser
