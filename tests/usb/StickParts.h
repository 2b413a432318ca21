#pragma once

#include "tests/support/AsUser.h"

#include <QString>
#include <QStringList>

// The parts of the stick tests that run as an ordinary user (see AsUser),
// and what the parent needs to start them and read their answers.
namespace StickParts {

// Handles "--as-user <part> <arguments>" in a test's main():
//   capacity NODE                   capacity=<bytes>
//   refusal NODE BOOT               refusal=<text>  (BOOT 1: with a boot sector)
//   format NODE FILESYSTEM LABEL    ok=, mount=, error=; a file written and
//                                   read back through the mount when it worked
//   write IMAGE SCHEME FILESYSTEM NODE [ASK]
//                                   the burn page writes the image to the stick
//                                   as the user does; one log= line per
//                                   question or message; ASK answers a question
//                                   in words (1 yes, 0 no)
int Run(int argc, char** argv);

// The rules the sandbox's polkitd gets: nobody may do all UDisks2 does for a
// desktop user; the other user may format and mount, but polkit says no to
// handing out a device descriptor (what a boot sector needs).
QByteArray PolkitRules();

// The burn page's write as the user; the answers in order.
struct Written
{
    bool ended = false;
    QStringList log;
    QString output;
};
Written Write(const AsUser::Account& account, const QString& image, int scheme,
              const QString& fileSystem, const QString& node, int timeoutMs,
              const QString& ask = QString(),
              const QProcessEnvironment& environment = QProcessEnvironment());

} // namespace StickParts
