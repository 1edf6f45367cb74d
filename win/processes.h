// Processes of the system, by executable name.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "win/handles.h"

namespace win {

struct ProcessStart {
  // Path or, relative to our current directory, name of the program.
  std::wstring program;
  // The whole command line, program name first; empty gives the program none
  // at all.
  std::wstring commandLine{};
  // Empty: ours.
  std::wstring currentDirectory{};
  // No window and no console for it.
  bool hidden = false;
};

// Starts a program that inherits no handles. Its process handle, or an empty
// one when it could not start (GetLastError then says why).
Handle StartProcess(const ProcessStart& start);

// Ids of every process whose executable file name equals `name` exactly,
// letter case included; empty when no snapshot can be taken.
std::vector<DWORD> FindProcessesByName(const std::wstring& name);

}  // namespace win
