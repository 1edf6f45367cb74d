#include "net/file_probe.h"

#include <windows.h>

#include <wincrypt.h>

#include <memory>

#include "net/kept_on_success.h"
#include "win/handles.h"
#include "win/strings.h"

namespace net {
namespace {

struct CryptProviderTraits {
  using Type = HCRYPTPROV;
  static Type Invalid() { return 0; }
  static void Close(Type h) { ::CryptReleaseContext(h, 0); }
};
struct CryptHashTraits {
  using Type = HCRYPTHASH;
  static Type Invalid() { return 0; }
  static void Close(Type h) { ::CryptDestroyHash(h); }
};

constexpr DWORD kChunk = 1048576;

win::FileHandle OpenShared(const std::wstring& path) {
  return win::FileHandle(::CreateFileW(path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

int64_t FileSizeOf(const std::wstring& path) {
  win::FileHandle file = OpenShared(path);
  if (!file) {
    ::Sleep(100);
    file = OpenShared(path);
    if (!file) return -1;
  }
  LARGE_INTEGER size;
  return ::GetFileSizeEx(file.get(), &size) ? size.QuadPart : -1;
}

std::wstring FileMd5Hex(const std::wstring& path) {
  win::FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return L"";
  // Acquiring a provider costs milliseconds, far more than hashing a small
  // file; one verify-only context serves every digest of the process. A
  // failure is not kept: it would make every later file look outdated.
  static KeptOnSuccess<win::Unique<CryptProviderTraits>> kept;
  const HCRYPTPROV provider = kept.Get([] {
    win::Unique<CryptProviderTraits> acquired;
    ::CryptAcquireContextW(acquired.put(), nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT);
    return acquired;
  });
  if (!provider) return L"";
  win::Unique<CryptHashTraits> hash;
  if (!::CryptCreateHash(provider, CALG_MD5, 0, 0, hash.put())) return L"";

  std::unique_ptr<BYTE[]> buffer(new BYTE[kChunk]);
  DWORD read = 0;
  while (::ReadFile(file.get(), buffer.get(), kChunk, &read, nullptr) && read > 0) {
    if (!::CryptHashData(hash.get(), buffer.get(), read, 0)) return L"";
  }

  BYTE digest[16];
  DWORD length = sizeof digest;
  if (!::CryptGetHashParam(hash.get(), HP_HASHVAL, digest, &length, 0)) return L"";
  return win::HexText(digest, length);
}

}  // namespace net
