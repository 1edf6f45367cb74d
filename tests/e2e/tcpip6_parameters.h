// The machine-wide IPv6 switch of the test prefix, set for one test and put
// back as it was afterwards.
#pragma once

#include <windows.h>

#include <optional>

#include "win/handles.h"

namespace e2e {

inline constexpr wchar_t kTcpip6Parameters[] =
    L"SYSTEM\\CurrentControlSet\\Services\\Tcpip6\\Parameters";

class Tcpip6Parameters {
 public:
  enum class State { kNoKey, kNoValue, kDword };
  Tcpip6Parameters(State state, DWORD value = 0) : before_(Read()) { Write(state, value); }
  ~Tcpip6Parameters() { Write(before_.state, before_.value); }
  Tcpip6Parameters(const Tcpip6Parameters&) = delete;
  Tcpip6Parameters& operator=(const Tcpip6Parameters&) = delete;

  static std::optional<DWORD> Value() {
    Saved now = Read();
    if (now.state != State::kDword) return std::nullopt;
    return now.value;
  }

 private:
  struct Saved {
    State state;
    DWORD value;
  };

  // A value of another type counts as none: the updater reads only a DWORD.
  static Saved Read() {
    win::RegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTcpip6Parameters, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
      return {State::kNoKey, 0};
    DWORD value = 0, size = sizeof value, type = 0;
    if (::RegQueryValueExW(key.get(), L"DisabledComponents", nullptr, &type,
                           reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
      return {State::kNoValue, 0};
    return {State::kDword, value};
  }

  // Only the key and the one value are touched; the service key goes only
  // when nothing else is left in it.
  static void Write(State state, DWORD value) {
    if (state == State::kNoKey) {
      ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kTcpip6Parameters);
      ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kTcpip6Parameters);
      ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\Tcpip6");
      return;
    }
    win::RegKey key;
    ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTcpip6Parameters, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      key.put(), nullptr);
    if (state == State::kDword)
      ::RegSetValueExW(key.get(), L"DisabledComponents", 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&value), sizeof value);
    else
      ::RegDeleteValueW(key.get(), L"DisabledComponents");
  }

  Saved before_;
};

}  // namespace e2e
