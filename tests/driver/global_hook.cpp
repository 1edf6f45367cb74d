#include "global_hook.h"

#include <stdexcept>

namespace uidriver {

GlobalHook::GlobalHook(const std::wstring& hookDll, const char* procName) {
  dll_ = ::LoadLibraryW(hookDll.c_str());
  auto proc =
      dll_ ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(::GetProcAddress(dll_, procName)))
           : nullptr;
  if (proc) hook_ = ::SetWindowsHookExW(WH_CALLWNDPROC, proc, dll_, 0);
  if (!hook_) {
    if (dll_) ::FreeLibrary(dll_);
    throw std::runtime_error(std::string("cannot hook windows with ") + procName);
  }
}

GlobalHook::~GlobalHook() {
  ::UnhookWindowsHookEx(hook_);
  ::FreeLibrary(dll_);
}

}  // namespace uidriver
