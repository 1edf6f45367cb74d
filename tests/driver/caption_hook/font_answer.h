// How the driver asks caption_hook.dll, inside another process, which font a
// control draws with: it sends the control the registered message
// kFontQueryMessage with its own pid in wParam; the hook, in the control's
// thread, writes a FontAnswer into the driver's shared memory named
// kFontAnswerPrefix + that pid. GDI handles mean nothing across processes,
// so the font travels as its LOGFONTW; and the dpi of a window of another
// process, like the theme its buttons are drawn with, is that process's to
// tell.
#pragma once

#include <windows.h>

#include <cstdint>

namespace uidriver {

inline constexpr wchar_t kFontQueryMessage[] = L"VindoranDriverFontQuery";
inline constexpr wchar_t kFontAnswerPrefix[] = L"Local\\VindoranDriverFont.";

struct FontAnswer {
  uint64_t control;  // the window asked about, so a stale answer is not taken
  LOGFONTW font;     // a themed check box's or radio button's theme font, where it has one
  UINT dpi;          // the control's, as its own process sees it
  // A button drawn by a theme: where its theme part leaves its text room in
  // its client area, and a check box's or radio button's box. A control
  // without a theme leaves `themed` false.
  bool themed;
  RECT themeContent;
  SIZE themeBox;
  // The control's client area and text, taken together in its own thread,
  // so that a text and a size are never of two moments.
  RECT client;
  wchar_t text[1024];
};

}  // namespace uidriver
