// Processes of the system, by executable name.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace win {

// Ids of every process whose executable file name equals `name` exactly,
// letter case included; empty when no snapshot can be taken.
std::vector<DWORD> FindProcessesByName(const std::wstring& name);

}  // namespace win
