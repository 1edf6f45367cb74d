// The current user's proxy settings as Wine's WinHTTP reads them from the
// registry, set by a test for as long as it needs them.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "win/handles.h"

namespace itest {

// The flags of the settings record.
constexpr DWORD kDirect = 1, kFixedProxy = 2;

// Sets the user's connection settings record for as long as it lives, then
// puts back what was there (or nothing).
class UserProxySettings {
 public:
  UserProxySettings(DWORD flags, const std::string& proxy, const std::string& bypass,
                    const std::string& script = "");
  // No record at all, as on a fresh prefix.
  UserProxySettings();
  ~UserProxySettings();
  UserProxySettings(const UserProxySettings&) = delete;
  UserProxySettings& operator=(const UserProxySettings&) = delete;

 private:
  LSTATUS Set(const std::string& bytes);
  win::RegKey key_;
  std::optional<std::string> saved_;
};

}  // namespace itest
