#pragma once

#include "runtime/items/Item.h"

// Frees the entries of an emptied or destroyed item tree a slice at a time
// between the window's events: a hundred thousand entries take tens of
// milliseconds to free, and they are let go of when the user opens the next
// image or closes a page. A second thread would only contend with the
// window's thread for the allocator (measured: slower, not faster).
namespace ItemDisposal {

// Takes the children over; they are freed later, in slices of a few
// milliseconds, on the thread that owns the application. Anywhere else, and
// when no application runs, they are freed at once.
void Dispose(ItemChildren&& children);
// Entries (with their subtrees) still waiting to be freed.
int Pending();
// Frees everything still waiting, at once.
void Flush();

} // namespace ItemDisposal
