#include "ui/dpi.h"

namespace ui {

int DpiOf(HWND hwnd) {
  UINT dpi = ::GetDpiForWindow(hwnd);
  return dpi ? static_cast<int>(dpi) : 96;
}

}  // namespace ui
