#include "signing_key.h"

#include <wincrypt.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "der_signature.h"
#include "win/cng.h"

namespace testfiles {
namespace {

std::vector<uint8_t> Find(const std::vector<uint8_t>& der, const std::vector<uint8_t>& marker,
                          size_t length) {
  auto at = std::search(der.begin(), der.end(), marker.begin(), marker.end());
  if (der.end() - at < static_cast<ptrdiff_t>(marker.size() + length))
    throw std::runtime_error("the key is no P-256 key as openssl writes it");
  return {at + marker.size(), at + marker.size() + length};
}

}  // namespace

SigningKey::SigningKey() {
  if (::BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0) < 0)
    throw std::runtime_error("no ECDSA P-256 provider");
}

SigningKey::SigningKey(SigningKey&& other) noexcept
    : algorithm_(std::exchange(other.algorithm_, nullptr)),
      key_(std::exchange(other.key_, nullptr)) {}

SigningKey::~SigningKey() {
  if (key_) ::BCryptDestroyKey(key_);
  if (algorithm_) ::BCryptCloseAlgorithmProvider(algorithm_, 0);
}

SigningKey SigningKey::Generate() {
  SigningKey key;
  if (::BCryptGenerateKeyPair(key.algorithm_, &key.key_, 256, 0) < 0 ||
      ::BCryptFinalizeKeyPair(key.key_, 0) < 0)
    throw std::runtime_error("cannot make a key");
  return key;
}

SigningKey SigningKey::FromPem(const std::string& pem) {
  DWORD size = 0;
  if (!::CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              nullptr, &size, nullptr, nullptr))
    throw std::runtime_error("the key is not PEM");
  std::vector<uint8_t> der(size);
  ::CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                         der.data(), &size, nullptr, nullptr);
  // ECPrivateKey: version 1, then the 32-byte private value; the public
  // point follows as an uncompressed BIT STRING. CNG takes X, Y, then d.
  const std::vector<uint8_t> d = Find(der, {0x02, 0x01, 0x01, 0x04, 0x20}, 32);
  const std::vector<uint8_t> point = Find(der, {0x03, 0x42, 0x00, 0x04}, 64);
  BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PRIVATE_P256_MAGIC, 32};
  std::vector<uint8_t> blob(sizeof header);
  std::memcpy(blob.data(), &header, sizeof header);
  blob.insert(blob.end(), point.begin(), point.end());
  blob.insert(blob.end(), d.begin(), d.end());
  SigningKey key;
  if (::BCryptImportKeyPair(key.algorithm_, nullptr, BCRYPT_ECCPRIVATE_BLOB, &key.key_, blob.data(),
                            static_cast<ULONG>(blob.size()), 0) < 0)
    throw std::runtime_error("cannot import the key");
  return key;
}

std::string SigningKey::Sign(const std::string& bytes) const {
  std::optional<win::Sha256Digest> digest = win::Sha256Of(bytes);
  std::array<uint8_t, 64> raw{};
  ULONG written = 0;
  if (!digest ||
      ::BCryptSignHash(key_, nullptr, digest->data(), 32, raw.data(), 64, &written, 0) < 0 ||
      written != 64)
    throw std::runtime_error("cannot sign");
  return DerSignature(raw.data());
}

std::string SigningKey::PublicKeyText() const {
  std::array<uint8_t, sizeof(BCRYPT_ECCKEY_BLOB) + 64> blob{};
  ULONG written = 0;
  if (::BCryptExportKey(key_, nullptr, BCRYPT_ECCPUBLIC_BLOB, blob.data(),
                        static_cast<ULONG>(blob.size()), &written, 0) < 0 ||
      written != blob.size())
    throw std::runtime_error("cannot export the public key");
  // SubjectPublicKeyInfo of a P-256 key (id-ecPublicKey, prime256v1), then
  // the uncompressed point.
  std::vector<uint8_t> der = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                              0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                              0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};
  der.insert(der.end(), blob.begin() + sizeof(BCRYPT_ECCKEY_BLOB), blob.end());
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  DWORD size = 0;
  if (!::CryptBinaryToStringA(der.data(), static_cast<DWORD>(der.size()), flags, nullptr, &size))
    throw std::runtime_error("cannot write base64");
  std::string text(size, '\0');
  if (!::CryptBinaryToStringA(der.data(), static_cast<DWORD>(der.size()), flags, text.data(),
                              &size))
    throw std::runtime_error("cannot write base64");
  text.resize(size);
  return text;
}

}  // namespace testfiles
