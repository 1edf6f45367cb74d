#include "ui/dpi.h"

#include "win/system_function.h"

namespace ui {

int DpiOf(HWND hwnd) {
  // Windows 10 1607 and later know each window's own dpi.
  static auto* const forWindow =
      win::SystemFunction<UINT WINAPI(HWND)>(L"user32.dll", "GetDpiForWindow");
  if (forWindow) {
    if (UINT dpi = forWindow(hwnd)) return static_cast<int>(dpi);
  }
  // Earlier ones have one dpi for the whole system.
  if (HDC screen = ::GetDC(nullptr)) {
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    if (dpi > 0) return dpi;
  }
  return 96;
}

RECT OuterRect(SIZE client, DWORD style, DWORD exStyle, int dpi) {
  RECT r{0, 0, client.cx, client.cy};
  static auto* const forDpi = win::SystemFunction<BOOL WINAPI(RECT*, DWORD, BOOL, DWORD, UINT)>(
      L"user32.dll", "AdjustWindowRectExForDpi");
  if (!forDpi || !forDpi(&r, style, FALSE, exStyle, static_cast<UINT>(dpi)))
    ::AdjustWindowRectEx(&r, style, FALSE, exStyle);
  return r;
}

}  // namespace ui
