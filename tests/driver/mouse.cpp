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

// The window a click at (x, y) of `window`'s client area reaches, and the
// point in its own coordinates.
HWND ClickTarget(HWND window, int x, int y, LPARAM* at) {
  POINT screen{x, y};
  ::ClientToScreen(window, &screen);
  HWND target = window;
  while (HWND child = ChildAt(target, screen)) target = child;
  POINT client = screen;
  ::ScreenToClient(target, &client);
  *at = MAKELPARAM(client.x, client.y);
  return target;
}

void PostClick(HWND window, int x, int y, UINT down, UINT up, WPARAM buttonFlag) {
  LPARAM at = 0;
  HWND target = ClickTarget(window, x, y, &at);
  ::PostMessageW(target, WM_MOUSEMOVE, 0, at);
  ::PostMessageW(target, down, buttonFlag, at);
  ::PostMessageW(target, up, 0, at);
}

}  // namespace

void ClickAt(HWND window, int x, int y) {
  PostClick(window, x, y, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON);
}

void DoubleClickAt(HWND window, int x, int y) {
  LPARAM at = 0;
  HWND target = ClickTarget(window, x, y, &at);
  // What the system makes of two quick presses: the second arrives as a
  // double-click only for a window class that asks for double-clicks.
  const bool asked = (::GetClassLongPtrW(target, GCL_STYLE) & CS_DBLCLKS) != 0;
  ::PostMessageW(target, WM_MOUSEMOVE, 0, at);
  ::PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::PostMessageW(target, WM_LBUTTONUP, 0, at);
  ::PostMessageW(target, asked ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::PostMessageW(target, WM_LBUTTONUP, 0, at);
}

void RightClickAt(HWND window, int x, int y) {
  PostClick(window, x, y, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON);
}

}  // namespace uidriver
