#include "digests.h"

#include <windows.h>

#include <wincrypt.h>

#include <algorithm>

#include "transfer/block_index.h"
#include "win/cng.h"

namespace testfiles {
namespace {

std::string HexOf(const unsigned char* bytes, size_t count) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
  }
  return text;
}

}  // namespace

std::string Md5Hex(const std::string& bytes) {
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  BYTE digest[16];
  DWORD length = sizeof digest;
  std::string text;
  if (::CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
    if (::CryptCreateHash(provider, CALG_MD5, 0, 0, &hash)) {
      if (::CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()), 0) &&
          ::CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0))
        text = HexOf(digest, length);
      ::CryptDestroyHash(hash);
    }
    ::CryptReleaseContext(provider, 0);
  }
  return text;
}

std::string Sha256Hex(const std::string& bytes) {
  const win::Sha256Digest digest = win::Sha256Of(bytes).value();
  return HexOf(digest.data(), digest.size());
}

std::string BlockIndexFile(const std::string& content, uint32_t blockSize) {
  const auto strong = [](std::string_view block) {
    net::StrongHash hash{};
    if (const auto digest = win::Sha256Of(block))
      std::copy_n(digest->begin(), hash.size(), hash.begin());
    return hash;
  };
  return net::WriteBlockIndex(
      net::IndexOf(content, blockSize ? blockSize : net::BlockSizeFor(content.size()), strong));
}

}  // namespace testfiles
