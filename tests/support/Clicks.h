#pragma once

class CBaseImageCtrl;

namespace TestClicks {

// Clicks a picture button the way a user does: the cursor moves over it, the
// button notices the hover, a left press and release follow inside it.
// Returns false when the button is hidden or disabled (nothing was clicked).
bool Click(CBaseImageCtrl* button);

} // namespace TestClicks
