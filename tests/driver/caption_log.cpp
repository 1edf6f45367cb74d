#include "caption_log.h"

#include <cstring>
#include <stdexcept>

#include "win/handles.h"

namespace uidriver {

CaptionLog::CaptionLog(const std::wstring& hookDll) : logPath_(hookDll + L".log") {
  ::DeleteFileW(logPath_.c_str());
  dll_ = ::LoadLibraryW(hookDll.c_str());
  auto proc = dll_ ? reinterpret_cast<HOOKPROC>(
                         reinterpret_cast<void*>(::GetProcAddress(dll_, "CaptionSet")))
                   : nullptr;
  // Global: every thread of every process, the ones started later included.
  if (proc) hook_ = ::SetWindowsHookExW(WH_CALLWNDPROC, proc, dll_, 0);
  if (!hook_) {
    if (dll_) ::FreeLibrary(dll_);
    throw std::runtime_error("cannot hook text changes");
  }
}

CaptionLog::~CaptionLog() {
  ::UnhookWindowsHookEx(hook_);
  ::FreeLibrary(dll_);
}

std::vector<std::wstring> CaptionLog::Of(DWORD pid, int controlId) const {
  std::vector<std::wstring> texts;
  win::FileHandle log(::CreateFileW(logPath_.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!log) return texts;
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(log.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
    bytes.append(buffer, got);
  // Records as caption_hook.dll writes them: pid, id, length, then the text.
  const size_t header = 3 * sizeof(DWORD);
  for (size_t at = 0; at + header <= bytes.size();) {
    DWORD recordPid = 0, length = 0;
    int id = 0;
    memcpy(&recordPid, &bytes[at], sizeof recordPid);
    memcpy(&id, &bytes[at + 4], sizeof id);
    memcpy(&length, &bytes[at + 8], sizeof length);
    if (at + header + length * sizeof(wchar_t) > bytes.size()) break;  // still being written
    if (recordPid == pid && id == controlId)
      texts.emplace_back(reinterpret_cast<const wchar_t*>(&bytes[at + header]), length);
    at += header + length * sizeof(wchar_t);
  }
  return texts;
}

}  // namespace uidriver
