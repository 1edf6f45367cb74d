// MD5 of bytes that arrive in pieces, through the system's CryptoAPI.
#pragma once

#include <windows.h>

#include <wincrypt.h>

#include <string>

#include "win/handles.h"

namespace net {

class Md5Stream {
 public:
  Md5Stream();
  void Add(const void* data, DWORD size);
  // 32 lowercase hex digits; empty when the system could not hash.
  std::wstring HexDigest();

 private:
  struct HashTraits {
    using Type = HCRYPTHASH;
    static Type Invalid() { return 0; }
    static void Close(Type h) { ::CryptDestroyHash(h); }
  };
  win::Unique<HashTraits> hash_;
  bool ok_ = false;
};

}  // namespace net
