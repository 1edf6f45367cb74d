// Unicode text out of a console program, whether stdout is a console or a pipe.
#pragma once

#include <windows.h>

#include <string>

namespace uidriver {

// A console gets UTF-16 via WriteConsoleW; a pipe or file gets UTF-8 bytes.
void Write(DWORD stdHandle, const std::wstring& text);
inline void Out(const std::wstring& text) { Write(STD_OUTPUT_HANDLE, text); }
inline void Err(const std::wstring& text) { Write(STD_ERROR_HANDLE, text); }

}  // namespace uidriver
