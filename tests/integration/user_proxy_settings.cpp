#include "user_proxy_settings.h"

#include <gtest/gtest.h>

namespace itest {
namespace {

constexpr wchar_t kConnections[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr wchar_t kSettings[] = L"DefaultConnectionSettings";

}  // namespace

UserProxySettings::UserProxySettings(DWORD flags, const std::string& proxy,
                                     const std::string& bypass, const std::string& script) {
  EXPECT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, key_.put(), nullptr),
            ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  if (::RegQueryValueExW(key_.get(), kSettings, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    saved_.emplace(size, '\0');
    ::RegQueryValueExW(key_.get(), kSettings, nullptr, &type,
                       reinterpret_cast<BYTE*>(saved_->data()), &size);
  }
  std::string record;
  auto dword = [&record](DWORD v) { record.append(reinterpret_cast<const char*>(&v), 4); };
  auto text = [&](const std::string& t) {
    dword(static_cast<DWORD>(t.size()));
    record += t;
  };
  dword(0x46);  // the record's version, which WinHTTP checks
  dword(0);
  dword(flags);
  text(proxy);
  text(bypass);
  text(script);
  record.append(32, '\0');
  EXPECT_EQ(Set(record), ERROR_SUCCESS);
}

UserProxySettings::UserProxySettings() : UserProxySettings(kDirect, "", "") {
  ::RegDeleteValueW(key_.get(), kSettings);
}

UserProxySettings::~UserProxySettings() {
  if (saved_)
    Set(*saved_);
  else
    ::RegDeleteValueW(key_.get(), kSettings);
}

LSTATUS UserProxySettings::Set(const std::string& bytes) {
  return ::RegSetValueExW(key_.get(), kSettings, 0, REG_BINARY,
                          reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
}

}  // namespace itest
