#pragma once

#include <QStringList>

// The command line's verbs, each run on the same jobs the window runs. args
// are the words after the verb; the result is the exit status.
namespace CliVerbs {

int List(const QStringList& args);
int Extract(const QStringList& args);
int Create(const QStringList& args);
int Edit(const QStringList& args);
int Checksum(const QStringList& args);

// Each verb's usage text, for "orvane VERB --help" and the man page.
QString Usage(const QString& verb);

} // namespace CliVerbs
