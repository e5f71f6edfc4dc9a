#pragma once

// The busy (hourglass) cursor a command shows while it works.

namespace velmorant {

// Busy: shows the busy cursor unless it is shown already. Normal: takes away every cursor set
// over the program's windows.
void SetBusyCursor(bool busy);

} // namespace velmorant
