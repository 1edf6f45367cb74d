#include "ui/text_extent.h"

#include <algorithm>

namespace ui {
namespace {

SIZE Measure(HWND window, HFONT font, const std::wstring& text, int wrapWidth, UINT alignment) {
  const std::wstring measured = text.empty() ? L" " : text;
  RECT r{0, 0, wrapWidth, 0};
  UINT flags = DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | alignment;
  if (wrapWidth > 0) flags |= DT_WORDBREAK;
  HDC dc = ::GetDC(window);
  HGDIOBJ old = ::SelectObject(dc, font);
  ::DrawTextW(dc, measured.c_str(), static_cast<int>(measured.size()), &r, flags);
  ::SelectObject(dc, old);
  ::ReleaseDC(window, dc);
  return SIZE{text.empty() ? 0 : r.right - r.left, r.bottom - r.top};
}

}  // namespace

SIZE TextExtent(HWND window, HFONT font, const std::wstring& text, int wrapWidth) {
  return Measure(window, font, text, wrapWidth, DT_LEFT);
}

SIZE ButtonCaptionExtent(HWND button, HFONT font, const std::wstring& caption, int wrapWidth) {
  // Centred, as a push button draws it: centring changes where lines break.
  SIZE first = Measure(button, font, caption, wrapWidth, DT_CENTER);
  if (first.cx > 0 && first.cx < wrapWidth) {
    // Placed in the middle by its first measure, drawn from there with the
    // lines of the second: what breaks off hangs below by its whole height.
    const SIZE again = Measure(button, font, caption, first.cx, DT_CENTER);
    first.cy = std::max(first.cy, 2 * again.cy - first.cy);
  }
  return first;
}

}  // namespace ui
