// Numbers and sizes as the window shows them. Pure: the locale's separators
// come in as data.
#pragma once

#include <cstdint>
#include <string>

namespace net {

struct NumberFormat {
  std::wstring group = L",";  // between groups of three digits
  std::wstring decimal = L".";
};

// value rounded to `decimals` places, a tie away from zero, digits grouped by
// three ("#,##0.00"). Every fraction the window shows goes through here.
std::wstring FormatNumber(double value, int decimals, const NumberFormat& format);

// "512 Byte", "1.5 KB", "5.0 MB", "1.0 GB" (1 KB = 1024 bytes).
std::wstring FormatSize(int64_t bytes, const NumberFormat& format);

}  // namespace net

namespace net {

// The separators of the user's locale (Win32).
NumberFormat UserNumberFormat();

}  // namespace net
