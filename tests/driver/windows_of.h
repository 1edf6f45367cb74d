// Reading the windows of another process: what a user would see on screen.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace uidriver {

struct ChildInfo {
  HWND hwnd = nullptr;
  std::wstring className;
  std::wstring text;
  int id = 0;
  RECT rect{};  // relative to the top-level window's client area
  bool visible = false;
};

struct WindowInfo {
  HWND hwnd = nullptr;
  std::wstring className;
  std::wstring text;
  RECT rect{};  // screen coordinates
  bool visible = false;
  std::vector<ChildInfo> children;  // all descendants, in EnumChildWindows order
};

// Every top-level window of pid, hidden ones included.
std::vector<WindowInfo> TopLevelWindows(DWORD pid);
WindowInfo Describe(HWND topLevel);

std::wstring ClassName(HWND hwnd);
// Asks the window itself through WM_GETTEXT with a timeout, so it works across
// processes for every control and never hangs on a frozen target.
std::wstring ControlText(HWND hwnd);

// A descendant by control id, or the index-th one (from 0) of a class; nullptr when absent.
HWND FindChild(HWND parent, int controlId);
HWND FindChild(HWND parent, const std::wstring& className, size_t index = 0);

}  // namespace uidriver
