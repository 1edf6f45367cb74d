// The machine-wide IPv6 switch of the test prefix, set for one test and put
// back as it was afterwards, even after a run that was killed mid-test.
#pragma once

#include <windows.h>

#include <optional>

namespace e2e {

inline constexpr wchar_t kTcpip6Parameters[] =
    L"SYSTEM\\CurrentControlSet\\Services\\Tcpip6\\Parameters";

class Tcpip6Parameters {
 public:
  enum class State { kNoKey, kNoValue, kDword };
  // Keeps what was there in a file of the prefix before the first change,
  // so the next run can put it back should this one never reach its end.
  Tcpip6Parameters(State state, DWORD value = 0);
  ~Tcpip6Parameters() { PutBack(); }
  Tcpip6Parameters(const Tcpip6Parameters&) = delete;
  Tcpip6Parameters& operator=(const Tcpip6Parameters&) = delete;

  static std::optional<DWORD> Value();
  // What each run does first, and what the destructor does.
  static void PutBack();
};

}  // namespace e2e
