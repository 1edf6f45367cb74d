#include "transfer/md5_stream.h"

#include "transfer/kept_on_success.h"
#include "win/strings.h"

namespace net {
namespace {

struct CryptProviderTraits {
  using Type = HCRYPTPROV;
  static Type Invalid() { return 0; }
  static void Close(Type h) { ::CryptReleaseContext(h, 0); }
};

// Acquiring a provider costs milliseconds, far more than hashing a small
// file; one verify-only context serves every digest of the process. A
// failure is not kept: it would make every later file look outdated.
HCRYPTPROV Provider() {
  static KeptOnSuccess<win::Unique<CryptProviderTraits>> kept;
  return kept.Get([] {
    win::Unique<CryptProviderTraits> acquired;
    ::CryptAcquireContextW(acquired.put(), nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT);
    return acquired;
  });
}

}  // namespace

Md5Stream::Md5Stream() {
  const HCRYPTPROV provider = Provider();
  ok_ = provider && ::CryptCreateHash(provider, CALG_MD5, 0, 0, hash_.put());
}

void Md5Stream::Add(const void* data, DWORD size) {
  ok_ = ok_ && ::CryptHashData(hash_.get(), static_cast<const BYTE*>(data), size, 0);
}

std::wstring Md5Stream::HexDigest() {
  BYTE digest[16];
  DWORD length = sizeof digest;
  if (!ok_ || !::CryptGetHashParam(hash_.get(), HP_HASHVAL, digest, &length, 0)) return L"";
  return win::HexText(digest, length);
}

}  // namespace net
