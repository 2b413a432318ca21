// Starts a tool, prints the tool's first line and ends at once without
// stopping it, as a program that crashes or is killed would.
#include "runtime/tools/CProcess.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    CProcess tool;
    tool.start(QString::fromLocal8Bit(argv[1]), {});
    if (!tool.waitForStarted() || !tool.waitForReadyRead(10000))
        return 1;
    std::fputs(tool.readLine().constData(), stdout);
    std::fflush(stdout);
    std::_Exit(0);
}
