#pragma once

#include <QString>

namespace Util {

// Folder of the running executable, absolute, "/" separated, no trailing slash.
QString AppDir();

// Per-user data folder (log, staging). Created when missing; never empty and
// never a system folder, because staging folders below it get deleted wholesale.
QString DataDir();

// True when a file or folder exists at the path.
bool FileExists(const QString& path);

// Test hook: replaces the data location that the system reports (an empty
// text restores the real one). Lets tests exercise the fallback rules.
void SetDataLocationForTesting(const QString& location);

// The rule behind DataDir(), as a pure function: the reported location when it
// is usable, the fallback otherwise.
QString ChooseDataDir(const QString& reported, const QString& home);

} // namespace Util
