#include "ui/static_text.h"

#include "ui/dpi.h"
#include "ui/text_extent.h"

namespace ui {

void StaticText::Create(HWND parent, const LabelDesign& design, int dpi) {
  design_ = design;
  caption_ = design.caption;
  transparent_ = design.transparent;
  // SS_NOTIFY: the label takes the mouse itself, so a press on it never drags.
  hwnd_.reset(::CreateWindowExW(
      0, L"STATIC", caption_.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_NOTIFY, 0,
      0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(design.controlId)),
      ::GetModuleHandleW(nullptr), nullptr));
  Rescale(dpi);
}

void StaticText::Rescale(int dpi) {
  dpi_ = dpi;
  // The old font goes only once the label has the new one.
  win::GdiObject font(::CreateFontW(-Scale(design_.charHeight, dpi), 0, 0, 0, FW_BOLD, FALSE, FALSE,
                                    FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                    CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI Semibold"));
  ::SendMessageW(hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
  font_ = std::move(font);
  Resize();
}

void StaticText::SetCaption(const std::wstring& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  // Sized first: the label draws a new text at once, in the size it has then,
  // and a wider text drawn in the old size shows cut until the next paint.
  Resize();
  ::SetWindowTextW(hwnd(), caption_.c_str());
}

void StaticText::SetTransparent(bool transparent) {
  if (transparent == transparent_) return;
  transparent_ = transparent;
  ::InvalidateRect(hwnd(), nullptr, TRUE);
}

void StaticText::Resize() {
  // Sized to the caption; an empty one keeps a line's height and no width,
  // so an empty opaque label shows nothing.
  RECT r = ScaleRect(design_.rect, dpi_);
  const SIZE text = TextExtent(hwnd(), static_cast<HFONT>(font_.get()), caption_);
  r.right = r.left + text.cx;
  r.bottom = r.top + text.cy;
  // Moving a window is costly (a percentage label changes a hundred times a
  // file); most new captions keep the size.
  RECT now;
  ::GetWindowRect(hwnd(), &now);
  ::MapWindowPoints(nullptr, ::GetParent(hwnd()), reinterpret_cast<POINT*>(&now), 2);
  if (!::EqualRect(&now, &r))
    ::SetWindowPos(hwnd(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  ::InvalidateRect(hwnd(), nullptr, TRUE);
}

HBRUSH StaticText::ColorFor(HDC dc, HBRUSH seeThrough) const {
  ::SetTextColor(dc, RGB(0, 0, 0));
  if (transparent_) {
    // Align the parent's picture with this label's place on it.
    RECT r;
    ::GetWindowRect(hwnd(), &r);
    ::MapWindowPoints(nullptr, ::GetParent(hwnd()), reinterpret_cast<POINT*>(&r), 2);
    ::SetBrushOrgEx(dc, -r.left, -r.top, nullptr);
    ::SetBkMode(dc, TRANSPARENT);
    return seeThrough;
  }
  int colour = design_.background == LabelBackground::kMenu ? COLOR_MENU : COLOR_BTNFACE;
  ::SetBkMode(dc, OPAQUE);
  ::SetBkColor(dc, ::GetSysColor(colour));
  return ::GetSysColorBrush(colour);
}

}  // namespace ui
