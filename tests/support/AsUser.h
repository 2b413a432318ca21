#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Runs part of a test as an ordinary desktop user, who may not open a disk
// and has no rights root has. The test executable is started again as that
// user with "--as-user" and the part's arguments; its main() hands such a run
// to the part (see IsPart) and prints what the parent checks.
//
//   int main(int argc, char** argv)
//   {
//       if (AsUser::IsPart(argc, argv))
//           return RunPart(argc, argv); // argv[2] names the part
//       ...
//   }
namespace AsUser {

struct Account
{
    QString name;
    unsigned uid = 0;
    unsigned gid = 0;
};

// The user every desktop test runs as.
Account Nobody();
// A second ordinary user, for what one user may and another may not.
Account Other();

// Why this machine cannot run parts as another user (not root, setpriv
// missing); empty when it can.
QString Unsupported();

struct Result
{
    bool ended = false; // ended on its own before the timeout
    int exitCode = -1;
    QString output; // standard output and error
};

// Runs this test executable as the account: "--as-user" and arguments,
// in environment (the caller's when empty), with HOME set to a folder the
// account may write.
Result RunPart(const Account& account, const QStringList& arguments, int timeoutMs,
               const QProcessEnvironment& environment = QProcessEnvironment());

bool IsPart(int argc, char** argv);

// The value of "key=value" lines a part printed, the last one.
QString Value(const QString& output, const QString& key);

} // namespace AsUser
