#include "text_fit.h"

#include <algorithm>
#include <optional>

#include "device_contexts.h"
#include "physical_pixels.h"
#include "windows_of.h"

namespace uidriver {
namespace {

// Where and how a control draws its text.
struct TextLayout {
  RECT room;    // within the control's client area
  UINT format;  // DrawText flags
  bool middle;  // centred from top to bottom (else at the top)
  // A button's caption: measured in the room, then placed by that measure
  // and drawn wrapped again in a box as wide as its widest line, where one
  // more line can break off below what was placed.
  bool rewrapped;
  int indent;  // a left-aligned button caption's margin
};

std::optional<TextLayout> LayoutOf(HWND control, HDC measuring, const ControlFont& font,
                                   const RECT& client) {
  const std::wstring cls = ClassName(control);
  const LONG style = ::GetWindowLongW(control, GWL_STYLE);
  if (::lstrcmpiW(cls.c_str(), L"Static") == 0) {
    UINT format = DT_EXPANDTABS | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
    switch (style & SS_TYPEMASK) {
      case SS_LEFT:
        return TextLayout{client, format | DT_LEFT | DT_WORDBREAK, false, false, 0};
      case SS_CENTER:
        return TextLayout{client, format | DT_CENTER | DT_WORDBREAK, false, false, 0};
      case SS_RIGHT:
        return TextLayout{client, format | DT_RIGHT | DT_WORDBREAK, false, false, 0};
      case SS_LEFTNOWORDWRAP:
        return TextLayout{client, format | DT_LEFT, false, false, 0};
      case SS_SIMPLE:
        return TextLayout{client, format | DT_LEFT | DT_SINGLELINE, false, false, 0};
    }
    return std::nullopt;  // pictures, frames
  }
  if (::lstrcmpiW(cls.c_str(), L"Button") != 0) return std::nullopt;
  const UINT lines = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
  switch (style & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON: {
      RECT room = font.themeContent;
      if (!font.themed) {
        // Inside the raised frame, one more pixel for a default button's outline.
        room = client;
        const int frame = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? 3 : 2;
        ::InflateRect(&room, -frame, -frame);
      }
      return TextLayout{room, DT_CENTER | lines, true, true, 0};
    }
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
    case BS_3STATE:
    case BS_AUTO3STATE: {
      // The box (the theme's, or 12 px at 96 dpi and one) and a gap of half a digit.
      RECT room = font.themed ? font.themeContent : client;
      const int box = font.themed ? font.themeBox.cx : 12 * static_cast<int>(font.dpi) / 96 + 1;
      int digit = 0;
      ::GetCharWidthW(measuring, L'0', L'0', &digit);
      room.left += box + digit / 2;
      return TextLayout{room, DT_LEFT | lines, true, true, 1};
    }
  }
  return std::nullopt;  // group boxes, owner-drawn buttons
}

// How far the glyphs of `text` reach above the baseline and below it.
SIZE InkReach(HDC dc, const std::wstring& text) {
  static const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  SIZE reach{0, 0};  // cx: above, cy: below
  for (wchar_t c : text) {
    if (c <= L' ') continue;
    GLYPHMETRICS glyph{};
    if (::GetGlyphOutlineW(dc, c, GGO_METRICS, &glyph, 0, nullptr, &identity) == GDI_ERROR)
      continue;
    reach.cx = std::max<LONG>(reach.cx, glyph.gmptGlyphOrigin.y);
    reach.cy =
        std::max<LONG>(reach.cy, static_cast<LONG>(glyph.gmBlackBoxY) - glyph.gmptGlyphOrigin.y);
  }
  return reach;
}

// What the control's ancestors leave visible of its client area.
RECT VisiblePart(HWND control) {
  RECT visible{};
  ::GetClientRect(control, &visible);
  for (HWND parent = ::GetParent(control); parent; parent = ::GetParent(parent)) {
    RECT inner{};
    ::GetClientRect(parent, &inner);
    ::MapWindowPoints(parent, control, reinterpret_cast<POINT*>(&inner), 2);
    ::IntersectRect(&visible, &visible, &inner);
    if (!(::GetWindowLongW(parent, GWL_STYLE) & WS_CHILD)) break;
  }
  return visible;
}

BOOL CALLBACK AddWindow(HWND child, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
  return TRUE;
}

std::wstring Pixels(LONG n, const wchar_t* what) { return std::to_wstring(n) + L" px " + what; }

// `text` drawn by `control` in a client area `client`, of which `visible`
// shows. False when the control draws no text this knows how to lay out.
bool Judge(HWND control, const ControlFont& controlFont, const std::wstring& text,
           const RECT& client, const RECT& visible, std::vector<CutText>& cut) {
  MemoryDc dc(::CreateCompatibleDC(nullptr));
  win::GdiObject font(::CreateFontIndirectW(&controlFont.font));
  if (!dc || !font) return false;
  HGDIOBJ old = ::SelectObject(dc.get(), font.get());
  std::optional<TextLayout> layout = LayoutOf(control, dc.get(), controlFont, client);
  if (layout) {
    const RECT& room = layout->room;
    const LONG roomWidth = room.right - room.left, roomHeight = room.bottom - room.top;
    RECT placed{0, 0, roomWidth, 0};
    ::DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &placed,
                layout->format | DT_CALCRECT);
    const LONG width = placed.right - placed.left, placedHeight = placed.bottom - placed.top;
    LONG height = placedHeight;
    if (layout->rewrapped && width > 0) {
      RECT drawn{0, 0, width, 0};
      ::DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &drawn,
                  layout->format | DT_CALCRECT);
      height = drawn.bottom - drawn.top;
    }
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc.get(), &metrics);
    const SIZE reach = InkReach(dc.get(), text);

    LONG left = room.left + layout->indent;
    if (layout->format & DT_CENTER) left = room.left + (roomWidth - width) / 2;
    if (layout->format & DT_RIGHT) left = room.right - width;
    const LONG top = layout->middle ? room.top + (roomHeight - placedHeight) / 2 : room.top;
    const RECT block{left, top, left + width, top + height};
    const RECT ink{block.left, top + metrics.tmAscent - reach.cx, block.right,
                   block.bottom - metrics.tmDescent + reach.cy};

    std::vector<std::wstring> why;
    const LONG wider =
        std::max(room.left - block.left, 0L) + std::max(block.right - room.right, 0L);
    const LONG taller =
        std::max(room.top - block.top, 0L) + std::max(block.bottom - room.bottom, 0L);
    if (wider > 0) why.push_back(Pixels(wider, L"wider than its room"));
    if (taller > 0) why.push_back(Pixels(taller, L"taller than its room"));
    if (ink.top < visible.top) why.push_back(Pixels(visible.top - ink.top, L"cut at the top"));
    if (ink.bottom > visible.bottom)
      why.push_back(Pixels(ink.bottom - visible.bottom, L"cut at the bottom"));
    if (ink.left < visible.left) why.push_back(Pixels(visible.left - ink.left, L"cut at the left"));
    if (ink.right > visible.right)
      why.push_back(Pixels(ink.right - visible.right, L"cut at the right"));
    for (const std::wstring& w : why) cut.push_back({::GetDlgCtrlID(control), text, w});
  }
  ::SelectObject(dc.get(), old);
  return layout.has_value();
}

}  // namespace

TextFit FitOfTexts(HWND window, const FontProbe& fonts) {
  PhysicalPixels physical;
  TextFit fit;
  std::vector<HWND> controls{window};
  ::EnumChildWindows(window, AddWindow, reinterpret_cast<LPARAM>(&controls));
  for (HWND control : controls) {
    if (!::IsWindowVisible(control)) continue;
    const std::wstring cls = ClassName(control);
    if (::lstrcmpiW(cls.c_str(), L"Static") != 0 && ::lstrcmpiW(cls.c_str(), L"Button") != 0)
      continue;
    if (ControlText(control).empty()) continue;
    std::optional<ControlFont> font = fonts.FontOf(control);
    if (!font) {
      fit.cut.push_back(
          {::GetDlgCtrlID(control), ControlText(control), L"no answer which font it has"});
      continue;
    }
    // The text and size the control had together: a label that changes
    // meanwhile is not judged by its new size with its old text.
    if (font->text.empty()) continue;
    if (Judge(control, *font, font->text, font->client, VisiblePart(control), fit.cut))
      ++fit.measured;
  }
  return fit;
}

std::vector<CutText> CaptionsCut(HWND control, const ControlFont& font,
                                 const std::vector<Caption>& captions) {
  std::vector<CutText> cut;
  for (const Caption& caption : captions) {
    if (caption.text.empty()) continue;
    const RECT client{0, 0, caption.size.cx, caption.size.cy};
    Judge(control, font, caption.text, client, client, cut);
  }
  return cut;
}

std::wstring Describe(const std::vector<CutText>& cut) {
  std::wstring lines;
  for (const CutText& c : cut)
    lines += L"control " + std::to_wstring(c.controlId) + L" \"" + c.text + L"\": " + c.why + L"\n";
  return lines;
}

}  // namespace uidriver
