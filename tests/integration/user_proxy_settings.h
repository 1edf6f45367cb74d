// What the prefix holds for a proxy, set by a row for as long as it needs
// it: the current user's connection settings record (what Wine's WinHTTP
// reads as the Windows proxy settings) and a logon saved for a proxy.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "win/handles.h"

namespace itest {

// The flags of the settings record.
constexpr DWORD kProxyDirect = 1, kProxyFixed = 2, kProxyScript = 4, kProxyDetect = 8;

// Sets the record for as long as it lives, then puts back what was there
// (or nothing). What was there is also written down in the registry until
// then, so that a run that crashed with a row's record in place is undone
// by PutBackProxyState in the next one.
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
  win::RegKey key_;
  std::optional<std::string> saved_;
  bool wroteDown_ = false;  // the written-down record is this one's to remove
};

// A logon the user saved in the Credential Manager for the loopback
// proxies' host, as Windows' NTLM (and Wine's) takes it for the logged-on
// user's when asked with no identity; removed again when it ends.
class SavedProxyLogon {
 public:
  SavedProxyLogon(const std::wstring& user, std::wstring password);
  ~SavedProxyLogon() { Forget(); }
  SavedProxyLogon(const SavedProxyLogon&) = delete;
  SavedProxyLogon& operator=(const SavedProxyLogon&) = delete;
  // None at all, as for a user who never saved one.
  static void Forget();

 private:
  std::wstring password_;
};

// Undoes what a run that crashed mid-row left: puts back the record it
// wrote down, if any (what the prefix had before a row set its own; a
// record is left alone otherwise), and forgets a saved proxy logon. Every
// test program does it before its first row.
void PutBackProxyState();

}  // namespace itest
