#include "net/size_text.h"

#include <cmath>
#include <cstdio>

namespace net {

std::wstring FormatNumber(double value, int decimals, const NumberFormat& format) {
  wchar_t buffer[64];
  std::swprintf(buffer, 64, L"%.*f", decimals, std::fabs(value));
  std::wstring digits = buffer;
  size_t point = digits.find(L'.');
  std::wstring whole = digits.substr(0, point);
  std::wstring fraction = point == std::wstring::npos ? L"" : digits.substr(point + 1);

  std::wstring grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += format.group;
    grouped += whole[i];
  }
  bool negative = value < 0 && digits.find_first_not_of(L"0.") != std::wstring::npos;
  std::wstring text = (negative ? L"-" : L"") + grouped;
  if (decimals > 0) text += format.decimal + fraction;
  return text;
}

std::wstring FormatSize(int64_t bytes, const NumberFormat& format) {
  if (bytes <= 1023) return std::to_wstring(static_cast<int32_t>(static_cast<uint32_t>(bytes))) + L" Byte";
  if (bytes <= 1048575) return FormatNumber(bytes / 1024.0, 1, format) + L" KB";
  if (bytes <= 1073741823) return FormatNumber(bytes / 1048576.0, 1, format) + L" MB";
  return FormatNumber(bytes / 1073741824.0, 1, format) + L" GB";
}

}  // namespace net
