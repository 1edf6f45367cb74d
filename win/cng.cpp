#include "win/cng.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>
#include <memory>
#include <vector>

#include "win/handles.h"

namespace win {
namespace {

struct AlgorithmTraits {
  using Type = BCRYPT_ALG_HANDLE;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::BCryptCloseAlgorithmProvider(h, 0); }
};
struct HashTraits {
  using Type = BCRYPT_HASH_HANDLE;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::BCryptDestroyHash(h); }
};
struct KeyTraits {
  using Type = BCRYPT_KEY_HANDLE;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::BCryptDestroyKey(h); }
};

bool Succeeded(NTSTATUS status) { return status >= 0; }

Unique<AlgorithmTraits> OpenAlgorithm(const wchar_t* name) {
  Unique<AlgorithmTraits> algorithm;
  if (!Succeeded(::BCryptOpenAlgorithmProvider(algorithm.put(), name, nullptr, 0))) return {};
  return algorithm;
}

// One hash from start to finish; a failed step makes Finish give nullopt.
class Sha256 {
 public:
  Sha256() : algorithm_(OpenAlgorithm(BCRYPT_SHA256_ALGORITHM)) {
    ok_ = algorithm_ && Succeeded(::BCryptCreateHash(algorithm_.get(), hash_.put(), nullptr, 0, nullptr, 0, 0));
  }
  void Add(const void* data, ULONG size) {
    ok_ = ok_ && Succeeded(::BCryptHashData(hash_.get(), static_cast<PUCHAR>(const_cast<void*>(data)), size, 0));
  }
  std::optional<Sha256Digest> Finish() {
    Sha256Digest digest;
    if (!ok_ || !Succeeded(::BCryptFinishHash(hash_.get(), digest.data(), digest.size(), 0))) return std::nullopt;
    return digest;
  }

 private:
  Unique<AlgorithmTraits> algorithm_;
  Unique<HashTraits> hash_;
  bool ok_ = false;
};

constexpr DWORD kChunk = 1048576;

}  // namespace

std::optional<Sha256Digest> Sha256Of(std::string_view bytes) {
  Sha256 hash;
  while (!bytes.empty()) {
    const ULONG piece = bytes.size() > kChunk ? kChunk : static_cast<ULONG>(bytes.size());
    hash.Add(bytes.data(), piece);
    bytes.remove_prefix(piece);
  }
  return hash.Finish();
}

std::optional<Sha256Digest> FileSha256(const std::wstring& path) {
  FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return std::nullopt;
  Sha256 hash;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(file.get(), buffer.get(), kChunk, &read, nullptr)) return std::nullopt;
    if (read == 0) break;
    hash.Add(buffer.get(), read);
  }
  return hash.Finish();
}

bool VerifyP256(const std::array<uint8_t, 64>& point, const Sha256Digest& digest,
                const std::array<uint8_t, 64>& signature) {
  const Unique<AlgorithmTraits> algorithm = OpenAlgorithm(BCRYPT_ECDSA_P256_ALGORITHM);
  if (!algorithm) return false;
  std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + point.size());
  BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
  std::memcpy(blob.data(), &header, sizeof header);
  std::memcpy(blob.data() + sizeof header, point.data(), point.size());
  Unique<KeyTraits> key;
  if (!Succeeded(::BCryptImportKeyPair(algorithm.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, key.put(), blob.data(),
                                       static_cast<ULONG>(blob.size()), 0)))
    return false;
  return Succeeded(::BCryptVerifySignature(key.get(), nullptr, const_cast<PUCHAR>(digest.data()),
                                           static_cast<ULONG>(digest.size()),
                                           const_cast<PUCHAR>(signature.data()),
                                           static_cast<ULONG>(signature.size()), 0));
}

}  // namespace win
