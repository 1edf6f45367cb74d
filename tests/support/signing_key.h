// An ECDSA P-256 key that signs as the publisher's kit does (DER signatures
// over SHA-256), through the system's CNG. Throws std::runtime_error when
// the system cannot make, read or use the key.
#pragma once

#include <windows.h>

#include <bcrypt.h>

#include <string>

namespace testfiles {

class SigningKey {
 public:
  // A new key, which nobody trusts.
  static SigningKey Generate();
  // The key of a PEM file as openssl writes it ("EC PRIVATE KEY").
  static SigningKey FromPem(const std::string& pem);

  SigningKey(SigningKey&& other) noexcept;
  SigningKey& operator=(SigningKey&&) = delete;
  ~SigningKey();

  // The DER signature of `bytes`.
  std::string Sign(const std::string& bytes) const;
  // The public key as an updater's build takes it: the base64 of its DER
  // SubjectPublicKeyInfo, one line.
  std::string PublicKeyText() const;

 private:
  SigningKey();

  BCRYPT_ALG_HANDLE algorithm_ = nullptr;
  BCRYPT_KEY_HANDLE key_ = nullptr;
};

}  // namespace testfiles
