#include "user_proxy_settings.h"

#include <wincred.h>

#include <gtest/gtest.h>

namespace itest {
namespace {

constexpr wchar_t kConnections[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr wchar_t kSettings[] = L"DefaultConnectionSettings";
// Beside the record: its value before the rows, REG_NONE when there was none.
constexpr wchar_t kBeforeRows[] = L"VindoranTestsBefore";

win::RegKey OpenConnections() {
  win::RegKey key;
  EXPECT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, key.put(), nullptr),
            ERROR_SUCCESS);
  return key;
}

// The value `name` of `key`, with its type; none when it is not there.
std::optional<std::string> Read(HKEY key, const wchar_t* name, DWORD* type) {
  DWORD size = 0;
  if (::RegQueryValueExW(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  std::string bytes(size, '\0');
  if (::RegQueryValueExW(key, name, nullptr, type, reinterpret_cast<BYTE*>(bytes.data()), &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  bytes.resize(size);
  return bytes;
}

LSTATUS Write(HKEY key, const wchar_t* name, DWORD type, const std::string& bytes) {
  return ::RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
}

// The record as it was, or none.
void PutBack(HKEY key, const std::optional<std::string>& record) {
  if (record)
    EXPECT_EQ(Write(key, kSettings, REG_BINARY, *record), ERROR_SUCCESS);
  else
    ::RegDeleteValueW(key, kSettings);
}

}  // namespace

UserProxySettings::UserProxySettings(DWORD flags, const std::string& proxy,
                                     const std::string& bypass, const std::string& script)
    : key_(OpenConnections()) {
  DWORD type = 0;
  saved_ = Read(key_.get(), kSettings, &type);
  if (!Read(key_.get(), kBeforeRows, &type)) {
    EXPECT_EQ(Write(key_.get(), kBeforeRows, saved_ ? REG_BINARY : REG_NONE, saved_.value_or("")),
              ERROR_SUCCESS);
    wroteDown_ = true;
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
  EXPECT_EQ(Write(key_.get(), kSettings, REG_BINARY, record), ERROR_SUCCESS);
}

UserProxySettings::UserProxySettings() : UserProxySettings(kProxyDirect, "", "") {
  ::RegDeleteValueW(key_.get(), kSettings);
}

UserProxySettings::~UserProxySettings() {
  PutBack(key_.get(), saved_);
  if (wroteDown_) ::RegDeleteValueW(key_.get(), kBeforeRows);
}

namespace {
constexpr wchar_t kProxyHost[] = L"127.0.0.1";
}  // namespace

SavedProxyLogon::SavedProxyLogon(const std::wstring& user, std::wstring password)
    : password_(std::move(password)) {
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_DOMAIN_PASSWORD;
  credential.TargetName = const_cast<wchar_t*>(kProxyHost);
  credential.UserName = const_cast<wchar_t*>(user.c_str());
  credential.CredentialBlob = reinterpret_cast<BYTE*>(password_.data());
  credential.CredentialBlobSize = static_cast<DWORD>(password_.size() * sizeof(wchar_t));
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  EXPECT_TRUE(::CredWriteW(&credential, 0)) << ::GetLastError();
}

void SavedProxyLogon::Forget() { ::CredDeleteW(kProxyHost, CRED_TYPE_DOMAIN_PASSWORD, 0); }

void PutBackProxyState() {
  SavedProxyLogon::Forget();
  win::RegKey key = OpenConnections();
  DWORD type = 0;
  const std::optional<std::string> before = Read(key.get(), kBeforeRows, &type);
  if (!before) return;
  PutBack(key.get(), type == REG_BINARY ? before : std::nullopt);
  ::RegDeleteValueW(key.get(), kBeforeRows);
}

}  // namespace itest
