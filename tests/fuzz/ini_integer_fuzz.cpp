// The INI integer rule on any text: the value read never depends on the
// fallback, and every int reads back as itself in each form a settings file
// may hold it (decimal, "$" and "0x" hex, signs, leading blanks).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "settings/updater_settings.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::wstring Hex(std::uint32_t bits) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring text;
  do {
    text.insert(text.begin(), kDigits[bits & 0xF]);
    bits >>= 4;
  } while (bits != 0);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using settings::ParseIniInteger;
  const std::wstring text = fuzz::WideFromBytes(data, size);
  const int one = ParseIniInteger(text, 1);
  const int two = ParseIniInteger(text, 2);
  fuzz::Check(one == two || (one == 1 && two == 2), "the value read depends on the fallback");

  if (size >= sizeof(std::int32_t)) {
    std::int32_t value;
    std::memcpy(&value, data, sizeof value);
    const int other = value == 0 ? 1 : 0;  // a fallback that differs from the value
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    for (const std::wstring& form :
         {std::to_wstring(value), L" \t" + std::to_wstring(value), L"$" + Hex(bits),
          L"0x" + Hex(bits), L"-$" + Hex(0u - bits), L"+0X" + Hex(bits)}) {
      fuzz::Check(ParseIniInteger(form, other) == value, "an int does not read back as itself");
    }
  }
  return 0;
}
