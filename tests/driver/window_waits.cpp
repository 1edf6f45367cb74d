#include "window_waits.h"

#include "text_compare.h"
#include "waiting.h"

namespace uidriver {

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

}  // namespace uidriver
