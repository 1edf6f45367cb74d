// Functions that Windows 7 lacks, and libraries a plain run never needs, are
// looked up when first needed, never imported: an import the loader cannot
// resolve stops the exe from starting, and every imported DLL loads with it.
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

// The DLL `file` ("bcrypt.dll") loaded from the system folder, never from the
// install folder or the path; nullptr when it cannot be. It stays loaded for
// the process.
HMODULE LoadSystemLibrary(const wchar_t* file);

// Sets `function` to `name` of `module`, nullptr where it has none.
template <class Function>
void FindFunction(HMODULE module, const char* name, Function*& function) {
  function = reinterpret_cast<Function*>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace win
