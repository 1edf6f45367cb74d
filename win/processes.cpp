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

Handle StartProcess(const ProcessStart& start) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (start.hidden) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
  }
  std::wstring commandLine = start.commandLine;  // CreateProcessW may write into it
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(start.program.c_str(), commandLine.empty() ? nullptr : commandLine.data(),
                        nullptr, nullptr, FALSE, start.hidden ? CREATE_NO_WINDOW : 0, nullptr,
                        start.currentDirectory.empty() ? nullptr : start.currentDirectory.c_str(),
                        &startup, &process))
    return Handle();
  Handle thread(process.hThread);
  return Handle(process.hProcess);
}

}  // namespace win
