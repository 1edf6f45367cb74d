#include "win/cng.h"

#include <windows.h>

#include <bcrypt.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "win/handles.h"
#include "win/system_function.h"

namespace win {
namespace {

// bcrypt.dll is loaded from the system folder when first needed, never
// imported: an updater without a publisher key does not load it, nor what
// the system loads with it (under Wine, a whole TLS library).
struct Cng {
  decltype(&::BCryptOpenAlgorithmProvider) openAlgorithm = nullptr;
  decltype(&::BCryptCloseAlgorithmProvider) closeAlgorithm = nullptr;
  decltype(&::BCryptCreateHash) createHash = nullptr;
  decltype(&::BCryptHashData) hashData = nullptr;
  decltype(&::BCryptFinishHash) finishHash = nullptr;
  decltype(&::BCryptDestroyHash) destroyHash = nullptr;
  decltype(&::BCryptImportKeyPair) importKeyPair = nullptr;
  decltype(&::BCryptDestroyKey) destroyKey = nullptr;
  decltype(&::BCryptVerifySignature) verifySignature = nullptr;

  bool complete() const {
    return openAlgorithm && closeAlgorithm && createHash && hashData && finishHash && destroyHash &&
           importKeyPair && destroyKey && verifySignature;
  }
};

// The functions, or nullptr when the system has no usable bcrypt.dll. The
// library stays loaded for the process.
const Cng* LoadCng() {
  static const Cng* const loaded = []() -> const Cng* {
    HMODULE module = LoadSystemLibrary(L"bcrypt.dll");
    if (!module) return nullptr;
    static Cng cng;
    FindFunction(module, "BCryptOpenAlgorithmProvider", cng.openAlgorithm);
    FindFunction(module, "BCryptCloseAlgorithmProvider", cng.closeAlgorithm);
    FindFunction(module, "BCryptCreateHash", cng.createHash);
    FindFunction(module, "BCryptHashData", cng.hashData);
    FindFunction(module, "BCryptFinishHash", cng.finishHash);
    FindFunction(module, "BCryptDestroyHash", cng.destroyHash);
    FindFunction(module, "BCryptImportKeyPair", cng.importKeyPair);
    FindFunction(module, "BCryptDestroyKey", cng.destroyKey);
    FindFunction(module, "BCryptVerifySignature", cng.verifySignature);
    return cng.complete() ? &cng : nullptr;
  }();
  return loaded;
}

// Handles are only ever made once LoadCng has succeeded.
struct AlgorithmTraits {
  using Type = BCRYPT_ALG_HANDLE;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { LoadCng()->closeAlgorithm(h, 0); }
};
struct HashTraits {
  using Type = BCRYPT_HASH_HANDLE;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { LoadCng()->destroyHash(h); }
};
struct KeyTraits {
  using Type = BCRYPT_KEY_HANDLE;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { LoadCng()->destroyKey(h); }
};

bool Succeeded(NTSTATUS status) { return status >= 0; }

Unique<AlgorithmTraits> OpenAlgorithm(const wchar_t* name) {
  Unique<AlgorithmTraits> algorithm;
  const Cng* cng = LoadCng();
  if (!cng || !Succeeded(cng->openAlgorithm(algorithm.put(), name, nullptr, 0))) return {};
  return algorithm;
}

// Opening the algorithm costs far more than hashing one block, and a block
// transfer hashes thousands: it is opened once for the process. A failure is
// not kept.
BCRYPT_ALG_HANDLE Sha256Algorithm() {
  static std::mutex mutex;
  static Unique<AlgorithmTraits> kept;
  std::lock_guard<std::mutex> lock(mutex);
  if (!kept) kept = OpenAlgorithm(BCRYPT_SHA256_ALGORITHM);
  return kept.get();
}

// One hash from start to finish; a failed step makes Finish give nullopt.
class Sha256 {
 public:
  Sha256() {
    const BCRYPT_ALG_HANDLE algorithm = Sha256Algorithm();
    ok_ = algorithm &&
          Succeeded(LoadCng()->createHash(algorithm, hash_.put(), nullptr, 0, nullptr, 0, 0));
  }
  void Add(const void* data, ULONG size) {
    ok_ = ok_ && Succeeded(LoadCng()->hashData(
                     hash_.get(), static_cast<PUCHAR>(const_cast<void*>(data)), size, 0));
  }
  std::optional<Sha256Digest> Finish() {
    Sha256Digest digest;
    if (!ok_ || !Succeeded(LoadCng()->finishHash(hash_.get(), digest.data(), digest.size(), 0)))
      return std::nullopt;
    return digest;
  }

 private:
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
  const Cng* cng = LoadCng();
  if (!Succeeded(cng->importKeyPair(algorithm.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, key.put(),
                                    blob.data(), static_cast<ULONG>(blob.size()), 0)))
    return false;
  return Succeeded(cng->verifySignature(
      key.get(), nullptr, const_cast<PUCHAR>(digest.data()), static_cast<ULONG>(digest.size()),
      const_cast<PUCHAR>(signature.data()), static_cast<ULONG>(signature.size()), 0));
}

}  // namespace win
