#pragma once

// The busy cursor around work that blocks the GUI thread. Pairs nest.
namespace Util {

// Pushes the wait cursor as the application-wide override cursor.
void BeginWaitCursor();
// Restores the cursor in force before the last BeginWaitCursor(); nothing when none was pushed.
void EndWaitCursor();

} // namespace Util
