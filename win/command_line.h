// Reading a process's command line. Pure: no Windows headers.
#pragma once

#include <string>

namespace win {

// The argument text after the program name of a full command line.
std::wstring ArgumentsOf(const std::wstring& commandLine);

}  // namespace win
