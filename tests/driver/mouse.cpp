#include "mouse.h"

namespace uidriver {
namespace {

constexpr UINT kHitTestTimeoutMs = 2000;

// Labels (Statics without SS_NOTIFY) and group boxes answer HTTRANSPARENT and
// pass the click on to what lies beneath them.
bool TakesClicks(HWND hwnd, POINT screen) {
  DWORD_PTR hit = HTCLIENT;
  ::SendMessageTimeoutW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y), SMTO_ABORTIFHUNG,
                        kHitTestTimeoutMs, &hit);
  return static_cast<LRESULT>(hit) != HTTRANSPARENT;
}

// Children come in z-order, topmost first.
HWND ChildAt(HWND parent, POINT screen) {
  for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    RECT rect{};
    if (!::IsWindowVisible(child) || !::IsWindowEnabled(child) || !::GetWindowRect(child, &rect) ||
        !::PtInRect(&rect, screen)) {
      continue;
    }
    if (TakesClicks(child, screen)) return child;
  }
  return nullptr;
}

void PostClick(HWND window, int x, int y, UINT down, UINT up, WPARAM buttonFlag) {
  POINT screen{x, y};
  ::ClientToScreen(window, &screen);
  HWND target = window;
  while (HWND child = ChildAt(target, screen)) target = child;
  POINT client = screen;
  ::ScreenToClient(target, &client);
  const LPARAM at = MAKELPARAM(client.x, client.y);
  ::PostMessageW(target, WM_MOUSEMOVE, 0, at);
  ::PostMessageW(target, down, buttonFlag, at);
  ::PostMessageW(target, up, 0, at);
}

}  // namespace

void ClickAt(HWND window, int x, int y) {
  PostClick(window, x, y, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON);
}

void RightClickAt(HWND window, int x, int y) {
  PostClick(window, x, y, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON);
}

}  // namespace uidriver
