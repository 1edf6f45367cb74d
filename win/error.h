// Errors that carry the system's own message text, because user-facing
// messages quote it after their fixed Vietnamese prefix.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

namespace win {

// FormatMessage text for a Win32 or Winsock error code, without the trailing line break.
std::wstring SystemErrorText(DWORD code);

class Error : public std::runtime_error {
 public:
  explicit Error(std::wstring text);
  const std::wstring& text() const noexcept { return text_; }

 private:
  std::wstring text_;
};

// Throws Error with the text of GetLastError().
[[noreturn]] void ThrowLastError();

}  // namespace win
