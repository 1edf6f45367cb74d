#include "win/sspi.h"

#include <type_traits>

#include "win/system_function.h"

namespace win {

PSecurityFunctionTableW Sspi() {
  static const PSecurityFunctionTableW table = []() -> PSecurityFunctionTableW {
    HMODULE module = LoadSystemLibrary(L"secur32.dll");
    if (!module) return nullptr;
    std::remove_pointer_t<INIT_SECURITY_INTERFACE_W>* init = nullptr;
    FindFunction(module, "InitSecurityInterfaceW", init);
    return init ? init() : nullptr;
  }();
  return table;
}

}  // namespace win
