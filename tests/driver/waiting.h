// Polling until something observable in another process becomes true.
#pragma once

#include <windows.h>

#include <functional>

namespace uidriver {

// Calls predicate until it returns true or timeoutMs passes; the predicate is
// always tried at least once, and once more at the deadline.
bool WaitUntil(const std::function<bool()>& predicate, DWORD timeoutMs, DWORD pollMs = 50);

}  // namespace uidriver
