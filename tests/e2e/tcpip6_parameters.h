// The machine-wide IPv6 switch of the test prefix, set for one test and
// removed afterwards.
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
  Tcpip6Parameters(State state, DWORD value = 0) {
    Remove();
    if (state == State::kNoKey) return;
    win::RegKey key;
    ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTcpip6Parameters, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      key.put(), nullptr);
    if (state == State::kDword)
      ::RegSetValueExW(key.get(), L"DisabledComponents", 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  ~Tcpip6Parameters() { Remove(); }
  static std::optional<DWORD> Value() {
    DWORD value = 0, size = sizeof value, type = 0;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, kTcpip6Parameters, L"DisabledComponents", RRF_RT_ANY, &type,
                       &value, &size) != ERROR_SUCCESS || type != REG_DWORD)
      return std::nullopt;
    return value;
  }

 private:
  static void Remove() { ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\Tcpip6"); }
};

}  // namespace e2e
