#include "ui_driver.h"

#include <cwchar>
#include <cwctype>

#include "text_compare.h"

namespace uidriver {
namespace {

bool IsNumber(const std::wstring& s) {
  if (s.empty() || s.size() > 10) return false;
  for (wchar_t c : s) {
    if (!std::iswdigit(c)) return false;
  }
  return true;
}

bool ProcessExists(DWORD pid) {
  win::Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  return static_cast<bool>(process);
}

std::optional<WindowInfo> FirstVisible(DWORD pid, bool dialog) {
  for (WindowInfo& window : TopLevelWindows(pid)) {
    if (window.visible && SameText(window.className, kDialogClass) == dialog) return window;
  }
  return std::nullopt;
}

}  // namespace

std::vector<DWORD> ProcessesOf(const std::wstring& pidOrImage) {
  if (IsNumber(pidOrImage)) {
    const DWORD pid = std::wcstoul(pidOrImage.c_str(), nullptr, 10);
    if (ProcessExists(pid)) return {pid};
  }
  return FindProcesses(pidOrImage);
}

std::optional<WindowInfo> MainWindow(DWORD pid) { return FirstVisible(pid, false); }

std::optional<WindowInfo> OpenDialog(DWORD pid) { return FirstVisible(pid, true); }

}  // namespace uidriver
