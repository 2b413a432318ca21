#pragma once

#include <QString>

namespace Util {

// Appends "yyyy-MM-dd hh:mm:ss message\n" to DataDir()/log.txt while the switch
// file "config.dat" exists in the program folder. Callable from any thread.
void WriteLog(const QString& message);

// Path of the switch file; the log is on while it exists.
QString LogSwitchPath();

// Path of the log file.
QString LogFilePath();

} // namespace Util
