#include "ui/panel.h"

namespace ui {
namespace {

LRESULT CALLBACK PanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      return ::SendMessageW(::GetParent(hwnd), message, wParam, lParam);
    case WM_NCCALCSIZE: {
      // The same inset for a new window rectangle (wParam TRUE) as for a plain one.
      RECT* client = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]
                            : reinterpret_cast<RECT*>(lParam);
      ::InflateRect(client, -kPanelEdge, -kPanelEdge);
      return 0;
    }
    case WM_NCPAINT: {
      HDC dc = ::GetWindowDC(hwnd);
      RECT r;
      ::GetWindowRect(hwnd, &r);
      ::OffsetRect(&r, -r.left, -r.top);
      ::DrawEdge(dc, &r, BDR_RAISEDOUTER, BF_RECT);
      ::ReleaseDC(hwnd, dc);
      return 0;
    }
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

const wchar_t* PanelClass() {
  static const wchar_t* const name = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PanelProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = L"VindoranPanel";
    ::RegisterClassW(&wc);
    return wc.lpszClassName;
  }();
  return name;
}

}  // namespace ui
