// Scaling of design pixels (96 dpi) to a window's dpi.
#pragma once

#include <windows.h>

#include "ui/main_form_design.h"

namespace ui {

inline int Scale(int designPixels, int dpi) { return ::MulDiv(designPixels, dpi, 96); }

inline RECT ScaleRect(const DesignRect& r, int dpi) {
  int left = Scale(r.left, dpi), top = Scale(r.top, dpi);
  return RECT{left, top, left + Scale(r.width, dpi), top + Scale(r.height, dpi)};
}

// The dpi of a window; where Windows has no dpi per window, the system's, and
// 96 where it cannot tell.
int DpiOf(HWND hwnd);

// The window rectangle around a client area of `client` at `dpi`, for a
// window without a menu.
RECT OuterRect(SIZE client, DWORD style, DWORD exStyle, int dpi);

}  // namespace ui
