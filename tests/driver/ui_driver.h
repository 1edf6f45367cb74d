// Drives a running Win32 program from outside, as a user would: finds its
// processes and windows, reads and answers its dialogs, clicks, takes pictures.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "caption_log.h"
#include "dialog_icon.h"
#include "dialogs.h"
#include "folder_browser.h"
#include "font_probe.h"
#include "mouse.h"
#include "physical_pixels.h"
#include "processes.h"
#include "screenshot.h"
#include "text_fit.h"
#include "waiting.h"
#include "window_waits.h"
#include "windows_of.h"

namespace uidriver {

// "1234" is a pid (when such a process exists); anything else goes to FindProcesses.
std::vector<DWORD> ProcessesOf(const std::wstring& pidOrImage);

// The first visible top-level window of pid that is not a dialog.
std::optional<WindowInfo> MainWindow(DWORD pid);
// The first visible dialog ("#32770") of pid.
std::optional<WindowInfo> OpenDialog(DWORD pid);

}  // namespace uidriver
