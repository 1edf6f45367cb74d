#include "caption_log.h"

#include <cstring>
#include <utility>

#include "win/handles.h"

namespace uidriver {

namespace {

// The log beside the hook DLL, emptied of an earlier log's records.
std::wstring FreshLog(const std::wstring& hookDll) {
  std::wstring path = hookDll + L".log";
  ::DeleteFileW(path.c_str());
  return path;
}

}  // namespace

CaptionLog::CaptionLog(const std::wstring& hookDll)
    : logPath_(FreshLog(hookDll)), hook_(hookDll, "CaptionSet") {}

std::vector<std::wstring> CaptionLog::Of(DWORD pid, int controlId) const {
  std::vector<std::wstring> texts;
  for (Caption& caption : CaptionsOf(pid, controlId)) texts.push_back(std::move(caption.text));
  return texts;
}

std::vector<Caption> CaptionLog::CaptionsOf(DWORD pid, int controlId) const {
  std::vector<Caption> captions;
  win::FileHandle log(::CreateFileW(logPath_.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!log) return captions;
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(log.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
    bytes.append(buffer, got);
  // Records as caption_hook.dll writes them: pid, id, width, height, length, then the text.
  const size_t header = 5 * sizeof(DWORD);
  for (size_t at = 0; at + header <= bytes.size();) {
    DWORD recordPid = 0, length = 0;
    int id = 0;
    SIZE size{};
    memcpy(&recordPid, &bytes[at], sizeof recordPid);
    memcpy(&id, &bytes[at + 4], sizeof id);
    memcpy(&size.cx, &bytes[at + 8], sizeof size.cx);
    memcpy(&size.cy, &bytes[at + 12], sizeof size.cy);
    memcpy(&length, &bytes[at + 16], sizeof length);
    if (at + header + length * sizeof(wchar_t) > bytes.size()) break;  // still being written
    if (recordPid == pid && id == controlId)
      captions.push_back(
          {std::wstring(reinterpret_cast<const wchar_t*>(&bytes[at + header]), length), size});
    at += header + length * sizeof(wchar_t);
  }
  return captions;
}

}  // namespace uidriver
