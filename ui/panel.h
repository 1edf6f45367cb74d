// A panel: a raised frame that holds controls. It passes its controls'
// notifications (WM_COMMAND) on to its own parent, so the form handles them
// as if the controls were its own. UI thread only.
#pragma once

#include <windows.h>

namespace ui {

// The window class; registered once per process by the first call.
const wchar_t* PanelClass();

// The raised edge lies outside the panel's client area, so a control that
// reaches the panel's side cannot paint over it: a control placed at (x, y)
// of the panel's design lies at (x, y) less this in the client area.
inline constexpr int kPanelEdge = 1;

}  // namespace ui
