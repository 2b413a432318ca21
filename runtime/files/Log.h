#pragma once

#include <QString>
#include <QStringList>

namespace Util {

// Appends "yyyy-MM-dd hh:mm:ss message\n" to DataDir()/log.txt while the switch
// file "config.dat" exists in the program folder. Callable from any thread.
void WriteLog(const QString& message);

// Whether the switch file exists now. A tool run asks once and then hands
// its output to AppendLog, so that no line costs a look at the disk.
bool LogIsOn();
// Appends the messages as WriteLog does, under one time stamp and in one
// write, without looking for the switch file.
void AppendLog(const QStringList& messages);

// Path of the switch file; the log is on while it exists.
QString LogSwitchPath();

// Path of the log file.
QString LogFilePath();

} // namespace Util
