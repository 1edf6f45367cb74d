// Mouse clicks delivered as posted messages, so no real cursor or focus is needed.
#pragma once

#include <windows.h>

namespace uidriver {

// (x, y) is in window's client coordinates. The click goes where a real one
// would: to the topmost visible, enabled child under the point that does not
// let clicks through (WM_NCHITTEST), in that child's own coordinates.
void ClickAt(HWND window, int x, int y);
// Two quick left clicks, as the system delivers them to the window there.
void DoubleClickAt(HWND window, int x, int y);
void RightClickAt(HWND window, int x, int y);

}  // namespace uidriver
