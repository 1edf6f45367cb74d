#include "window_waits.h"

#include "text_compare.h"
#include "waiting.h"

namespace uidriver {
namespace {

BOOL CALLBACK FindUnpainted(HWND child, LPARAM found) {
  if (!::IsWindowVisible(child) || !::GetUpdateRect(child, nullptr, FALSE)) return TRUE;
  *reinterpret_cast<bool*>(found) = true;
  return FALSE;
}

bool NothingToPaint(HWND window) {
  if (::GetUpdateRect(window, nullptr, FALSE)) return false;
  bool found = false;
  ::EnumChildWindows(window, FindUnpainted, reinterpret_cast<LPARAM>(&found));
  return !found;
}

}  // namespace

std::optional<WindowInfo> WaitForWindow(DWORD pid, const WindowPredicate& match, DWORD timeoutMs) {
  std::optional<WindowInfo> found;
  WaitUntil(
      [&] {
        for (WindowInfo& window : TopLevelWindows(pid)) {
          if (match(window)) {
            found = std::move(window);
            return true;
          }
        }
        return false;
      },
      timeoutMs, 100);
  return found;
}

std::optional<WindowInfo> WaitForWindow(DWORD pid, const std::wstring& className,
                                        const std::wstring& text, DWORD timeoutMs) {
  return WaitForWindow(
      pid,
      [&](const WindowInfo& w) {
        return w.visible && (className.empty() || SameText(w.className, className)) &&
               (text.empty() || w.text == text);
      },
      timeoutMs);
}

std::optional<WindowInfo> WaitForDialog(DWORD pid, DWORD timeoutMs) {
  return WaitForWindow(pid, kDialogClass, L"", timeoutMs);
}

std::optional<WindowInfo> WaitForCaption(DWORD pid, const std::wstring& caption, DWORD timeoutMs) {
  return WaitForWindow(pid, L"", caption, timeoutMs);
}

bool WaitForPainted(HWND window, DWORD timeoutMs) {
  // A sent message is taken only between the window's other work, so its
  // answer means that what the thread was doing (a run's step) has ended.
  const auto backAtMessages = [&] {
    DWORD_PTR ignored = 0;
    return ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, timeoutMs, &ignored) != 0;
  };
  return backAtMessages() && WaitUntil([&] { return NothingToPaint(window); }, timeoutMs, 20) &&
         backAtMessages();
}

}  // namespace uidriver
