// Whether the texts of another process's window show whole, judged from the
// controls themselves at this moment: each label, push button, check box and
// radio button is measured with its own font, laid out as the system's
// controls lay it out (a push button's frame or its theme's margins, a
// check box's box and gap, wrapping where the style wraps), and compared
// with the room it has, which
// the control's ancestors may clip further. Glyphs count whole: a mark that
// rises above the font's ascent is cut at the top of a box sized to the line.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "caption_log.h"
#include "font_probe.h"

namespace uidriver {

struct CutText {
  int controlId = 0;
  std::wstring text;
  std::wstring why;  // "7 px wider than its room", "marks cut 1 px at the top"...
};

struct TextFit {
  int measured = 0;  // texts looked at
  std::vector<CutText> cut;
};

// Every visible text of `window` and its descendants measured, and those
// that do not show whole.
TextFit FitOfTexts(HWND window, const FontProbe& fonts);

// Each text given to `control` that did not fit the size the control had
// as it took it: a label draws a new text at once, in the size it has then,
// so a text that outgrows it shows cut until the label is painted again.
std::vector<CutText> CaptionsCut(HWND control, const ControlFont& font,
                                 const std::vector<Caption>& captions);

// One line per cut text, for a test's failure message.
std::wstring Describe(const std::vector<CutText>& cut);

}  // namespace uidriver
