// Text conversions at the program's edges. Inside, all text is UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace win {

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);
// The system's ANSI code page: HTTP bodies and narrow file paths.
std::wstring AnsiToWide(std::string_view ansi);
std::string WideToAnsi(std::wstring_view wide);
// Bytes as lowercase hex digits, two per byte: digests as servers publish them.
std::wstring HexText(const uint8_t* bytes, size_t count);
// Whether `text` is exactly `length` hex digits, in either case.
bool IsHexText(const std::wstring& text, size_t length);
std::wstring Lowercase(std::wstring text);

}  // namespace win
