#include "ui/link_rules.h"

#include <cwctype>

namespace ui {
namespace {

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::towlower(text[i]) != prefix[i]) return false;
  return true;
}

}  // namespace

bool IsWebAddress(const std::wstring& url) {
  for (const std::wstring scheme : {L"http://", L"https://"})
    if (StartsWithNoCase(url, scheme) && url.size() > scheme.size()) return true;
  return false;
}

}  // namespace ui
