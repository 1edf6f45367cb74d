// Which font a control of another process draws its text with, asked inside
// that process through caption_hook.dll (GDI handles mean nothing across
// processes, so WM_GETFONT alone cannot tell), and at which dpi it is drawn.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "global_hook.h"
#include "win/handles.h"

namespace uidriver {

struct ControlFont {
  LOGFONTW font;
  UINT dpi;  // the control's own: another process's per-monitor dpi is not ours
  // A button drawn by a theme: its text's room and its box (check boxes and
  // radio buttons) as the theme lays them out.
  bool themed = false;
  RECT themeContent{};
  SIZE themeBox{};
  // Its client area and text at the moment it answered.
  RECT client{};
  std::wstring text;
};

class FontProbe {
 public:
  // `hookDll`: caption_hook.dll of this build. Throws std::runtime_error.
  explicit FontProbe(const std::wstring& hookDll);

  // The control's font (the system font when it was given none), dpi,
  // theme, size and text; nothing when it did not answer within timeoutMs.
  std::optional<ControlFont> FontOf(HWND control, DWORD timeoutMs = 5000) const;

 private:
  win::Handle mapping_;  // where the hook writes its answer
  GlobalHook hook_;
};

}  // namespace uidriver
