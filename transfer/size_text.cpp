#include "transfer/size_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace net {
namespace {

// Whether `magnitude` lies exactly halfway between two numbers of `decimals`
// places. Times 10^decimals it is then an odd number of halves; as 10^decimals
// is 5^decimals (odd) times 2^decimals, that holds exactly when the lowest set
// bit of the double is worth 2^-(decimals + 1).
bool IsExactTie(double magnitude, int decimals) {
  if (!std::isfinite(magnitude) || magnitude == 0) return false;
  int exponent = 0;
  const double mantissa = std::frexp(magnitude, &exponent);  // in [0.5, 1)
  auto bits = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
  exponent -= 53;
  while ((bits & 1) == 0) {
    bits >>= 1;
    ++exponent;
  }
  return exponent == -(decimals + 1);
}

}  // namespace

std::wstring FormatNumber(double value, int decimals, const NumberFormat& format) {
  // Patterns like "#,##0.00" round a tie away from zero, where printf rounds
  // it to even. A tie is judged on the double's exact value: 0.125 is one,
  // 1.005 (held as 1.00499999...) is not. Just above a tie, printf rounds up.
  double magnitude = std::fabs(value);
  if (IsExactTie(magnitude, decimals)) magnitude = std::nextafter(magnitude, INFINITY);
  wchar_t buffer[64];
  std::swprintf(buffer, 64, L"%.*f", decimals, magnitude);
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
  if (bytes <= 1023)
    return std::to_wstring(static_cast<int32_t>(static_cast<uint32_t>(bytes))) + L" Byte";
  if (bytes <= 1048575) return FormatNumber(bytes / 1024.0, 1, format) + L" KB";
  if (bytes <= 1073741823) return FormatNumber(bytes / 1048576.0, 1, format) + L" MB";
  return FormatNumber(bytes / 1073741824.0, 1, format) + L" GB";
}

}  // namespace net
