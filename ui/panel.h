// A panel: a raised frame that holds controls. It passes its controls'
// notifications (WM_COMMAND) on to its own parent, so the form handles them
// as if the controls were its own. UI thread only.
#pragma once

#include <windows.h>

namespace ui {

// The window class; registered once per process by the first call.
const wchar_t* PanelClass();

}  // namespace ui
