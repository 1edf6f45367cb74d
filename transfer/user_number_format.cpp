#include <windows.h>

#include "transfer/size_text.h"

namespace net {
namespace {

std::wstring LocaleText(LCTYPE item, const wchar_t* fallback) {
  wchar_t buffer[16];
  int n = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, item, buffer, 16);
  return n > 1 ? std::wstring(buffer, n - 1) : fallback;
}

}  // namespace

NumberFormat UserNumberFormat() {
  return {LocaleText(LOCALE_STHOUSAND, L","), LocaleText(LOCALE_SDECIMAL, L".")};
}

}  // namespace net
