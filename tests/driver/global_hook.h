// A WH_CALLWNDPROC hook on every thread of every process of the desktop, the
// ones started later included, run by a procedure of a hook DLL that Windows
// loads into each of them.
#pragma once

#include <windows.h>

#include <string>

namespace uidriver {

class GlobalHook {
 public:
  // Throws std::runtime_error when the DLL or its procedure `procName` is
  // missing or the hook is refused.
  GlobalHook(const std::wstring& hookDll, const char* procName);
  ~GlobalHook();
  GlobalHook(const GlobalHook&) = delete;
  GlobalHook& operator=(const GlobalHook&) = delete;

 private:
  HMODULE dll_ = nullptr;
  HHOOK hook_ = nullptr;
};

}  // namespace uidriver
