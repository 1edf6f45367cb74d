// Waiting for a window of a process to appear, as a user waits for the screen.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "windows_of.h"

namespace uidriver {

constexpr wchar_t kDialogClass[] = L"#32770";

using WindowPredicate = std::function<bool(const WindowInfo&)>;

// The first top-level window of pid that matches, polled until timeoutMs.
std::optional<WindowInfo> WaitForWindow(DWORD pid, const WindowPredicate& match, DWORD timeoutMs);
// Visible windows only; an empty className or text matches anything, others compare exactly.
std::optional<WindowInfo> WaitForWindow(DWORD pid, const std::wstring& className,
                                        const std::wstring& text, DWORD timeoutMs);

// A visible message box or task dialog of pid.
std::optional<WindowInfo> WaitForDialog(DWORD pid, DWORD timeoutMs);
// A visible top-level window with exactly this caption.
std::optional<WindowInfo> WaitForCaption(DWORD pid, const std::wstring& caption, DWORD timeoutMs);

// Waits until the window's thread is back at its messages and nothing of
// the window or its visible descendants waits to be painted: what the screen
// shows is then what the window holds. False when that did not come in
// timeoutMs (each step has the whole time).
bool WaitForPainted(HWND window, DWORD timeoutMs = 5000);

}  // namespace uidriver
