// Every text given to a window, recorded inside the process that receives it
// (a global WH_CALLWNDPROC hook sees each WM_SETTEXT), so a caption shown for
// a microsecond is seen as surely as one shown for a minute. Sampling cannot
// promise that.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "global_hook.h"

namespace uidriver {

struct Caption {
  std::wstring text;
  SIZE size;  // the control's client area as it took the text (its own pixels)
};

class CaptionLog {
 public:
  // `hookDll`: caption_hook.dll of this build. Records from now on, in
  // processes started before or after. Throws std::runtime_error.
  explicit CaptionLog(const std::wstring& hookDll);
  CaptionLog(const CaptionLog&) = delete;
  CaptionLog& operator=(const CaptionLog&) = delete;

  // The texts the control `controlId` of process `pid` was given, in order,
  // up to now.
  std::vector<std::wstring> Of(DWORD pid, int controlId) const;
  // The same with the size each text was given in.
  std::vector<Caption> CaptionsOf(DWORD pid, int controlId) const;

 private:
  std::wstring logPath_;  // emptied before the hook starts writing to it
  GlobalHook hook_;
};

}  // namespace uidriver
