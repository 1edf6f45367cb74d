// SSPI (secur32.dll) through the function table of its one entry point,
// loaded from the system folder on first use and never imported: a run that
// needs neither TLS nor a proxy logon never loads it. Owners for what SSPI
// hands out, so that nothing it made outlives its use.
#pragma once

#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif
#include <windows.h>

#include <security.h>

#include <utility>

#include "win/handles.h"

namespace win {

// The table, or nullptr when the system has no usable secur32.dll. Every
// owner below is only ever made after this returned a table.
PSecurityFunctionTableW Sspi();

// What SSPI allocated for an output token (ISC_REQ_ALLOCATE_MEMORY).
struct SspiBufferTraits {
  using Type = void*;
  static Type Invalid() { return nullptr; }
  static void Close(Type p) { Sspi()->FreeContextBuffer(p); }
};
using SspiBuffer = Unique<SspiBufferTraits>;

// A CredHandle or CtxtHandle (both SecHandle), released by `Traits::Release`.
template <class Traits>
class SspiHandle {
 public:
  SspiHandle() = default;
  SspiHandle(const SspiHandle&) = delete;
  SspiHandle& operator=(const SspiHandle&) = delete;
  ~SspiHandle() { reset(); }

  PSecHandle get() { return held_ ? &handle_ : nullptr; }
  explicit operator bool() const { return held_; }
  // For the out-parameter of the call that makes it; the caller says
  // whether that call made one.
  PSecHandle put() {
    reset();
    return &handle_;
  }
  void hold() { held_ = true; }
  void reset() {
    if (std::exchange(held_, false)) Traits::Release(&handle_);
  }

 private:
  SecHandle handle_{};
  bool held_ = false;
};

struct SspiCredentialsTraits {
  static void Release(PCredHandle h) { Sspi()->FreeCredentialsHandle(h); }
};
struct SspiContextTraits {
  static void Release(PCtxtHandle h) { Sspi()->DeleteSecurityContext(h); }
};
using SspiCredentials = SspiHandle<SspiCredentialsTraits>;
using SspiContext = SspiHandle<SspiContextTraits>;

}  // namespace win
