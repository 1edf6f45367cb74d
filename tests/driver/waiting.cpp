#include "waiting.h"

namespace uidriver {

bool WaitUntil(const std::function<bool()>& predicate, DWORD timeoutMs, DWORD pollMs) {
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  for (;;) {
    if (predicate()) return true;
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) return false;
    const ULONGLONG left = deadline - now;
    ::Sleep(static_cast<DWORD>(left < pollMs ? left : pollMs));
  }
}

}  // namespace uidriver
