#include "win/processes.h"

#include <tlhelp32.h>

#include "win/handles.h"

namespace win {

std::vector<DWORD> FindProcessesByName(const std::wstring& name) {
  std::vector<DWORD> ids;
  FileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return ids;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
       more = ::Process32NextW(snapshot.get(), &entry)) {
    if (name == entry.szExeFile) ids.push_back(entry.th32ProcessID);
  }
  return ids;
}

}  // namespace win
