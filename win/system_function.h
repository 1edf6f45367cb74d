// Functions that Windows 7 lacks are looked up when first needed, never
// imported: an import the loader cannot resolve stops the exe from starting.
#pragma once

#include <windows.h>

namespace win {

// `name` from the already loaded system module `module`, or nullptr where
// this Windows has no such function.
template <class Function>
Function* SystemFunction(const wchar_t* module, const char* name) {
  HMODULE loaded = ::GetModuleHandleW(module);
  if (!loaded) return nullptr;
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(::GetProcAddress(loaded, name)));
}

}  // namespace win
