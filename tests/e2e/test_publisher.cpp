#include "test_publisher.h"

#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "der_signature.h"
#include "install_folder.h"
#include "servers.h"
#include "test_files.h"
#include "win/cng.h"
#include "win/strings.h"

namespace e2e {
namespace {

struct Algorithm {
  BCRYPT_ALG_HANDLE handle = nullptr;
  Algorithm() {
    if (::BCryptOpenAlgorithmProvider(&handle, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0) < 0)
      throw std::runtime_error("no ECDSA P-256 provider");
  }
  ~Algorithm() { ::BCryptCloseAlgorithmProvider(handle, 0); }
};

struct Key {
  BCRYPT_KEY_HANDLE handle = nullptr;
  ~Key() {
    if (handle) ::BCryptDestroyKey(handle);
  }
};

std::vector<uint8_t> Find(const std::vector<uint8_t>& der, std::vector<uint8_t> marker, size_t length) {
  auto at = std::search(der.begin(), der.end(), marker.begin(), marker.end());
  if (der.end() - at < static_cast<ptrdiff_t>(marker.size() + length))
    throw std::runtime_error("the test key is no P-256 key as openssl writes it");
  return {at + marker.size(), at + marker.size() + length};
}

// The PEM key as the private blob CNG imports: X, Y, then d.
std::vector<uint8_t> PrivateBlob() {
  const std::string pem = testfiles::ReadBytes(EnvPath("VD_SIGNING_KEY"));
  DWORD size = 0;
  if (!::CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                              &size, nullptr, nullptr))
    throw std::runtime_error("the test key is not PEM");
  std::vector<uint8_t> der(size);
  ::CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(),
                         &size, nullptr, nullptr);
  // ECPrivateKey: version 1, then the 32-byte private value; the public
  // point follows as an uncompressed BIT STRING.
  const std::vector<uint8_t> d = Find(der, {0x02, 0x01, 0x01, 0x04, 0x20}, 32);
  const std::vector<uint8_t> point = Find(der, {0x03, 0x42, 0x00, 0x04}, 64);
  BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PRIVATE_P256_MAGIC, 32};
  std::vector<uint8_t> blob(sizeof header);
  std::memcpy(blob.data(), &header, sizeof header);
  blob.insert(blob.end(), point.begin(), point.end());
  blob.insert(blob.end(), d.begin(), d.end());
  return blob;
}

std::string Sign(BCRYPT_KEY_HANDLE key, const std::string& bytes) {
  std::optional<win::Sha256Digest> digest = win::Sha256Of(bytes);
  std::array<uint8_t, 64> raw{};
  ULONG written = 0;
  if (!digest || ::BCryptSignHash(key, nullptr, digest->data(), 32, raw.data(), 64, &written, 0) < 0 || written != 64)
    throw std::runtime_error("cannot sign");
  return testfiles::DerSignature(raw.data());
}

}  // namespace

std::string PublisherSignature(const std::string& bytes) {
  Algorithm algorithm;
  Key key;
  std::vector<uint8_t> blob = PrivateBlob();
  if (::BCryptImportKeyPair(algorithm.handle, nullptr, BCRYPT_ECCPRIVATE_BLOB, &key.handle, blob.data(),
                            static_cast<ULONG>(blob.size()), 0) < 0)
    throw std::runtime_error("cannot import the test key");
  return Sign(key.handle, bytes);
}

std::string ForgedSignature(const std::string& bytes) {
  Algorithm algorithm;
  Key key;
  if (::BCryptGenerateKeyPair(algorithm.handle, &key.handle, 256, 0) < 0 || ::BCryptFinalizeKeyPair(key.handle, 0) < 0)
    throw std::runtime_error("cannot make a key");
  return Sign(key.handle, bytes);
}

void PutSignedWwwFile(const std::string& relative, const std::string& bytes, Signature signature) {
  itest::PutWwwFile(relative, bytes);
  switch (signature) {
    case Signature::kValid:
      itest::PutWwwFile(relative + ".sig", PublisherSignature(bytes));
      break;
    case Signature::kForged:
      itest::PutWwwFile(relative + ".sig", ForgedSignature(bytes));
      break;
    case Signature::kMissing:
      itest::RemoveWwwFile(relative + ".sig");
      break;
  }
}

std::string Sha256Hex(const std::string& bytes) {
  const win::Sha256Digest digest = win::Sha256Of(bytes).value();
  return HexOf(digest.data(), digest.size());
}

void PublishSignedUpdater(const std::string& exe, const std::string& config, const Signatures& signatures) {
  const std::string folder = "KeVindoran/UpdateSelf_KEVD/";
  PutSignedWwwFile(folder + "md5.txt", Md5Hex(exe), signatures.digest);
  PutSignedWwwFile(folder + "AutoupdateVindoran.exe", exe, signatures.launcher);
  PutSignedWwwFile(folder + "config.ini", config, signatures.config);
}

std::string SignedEntry(const std::string& server, const std::string& name, const std::string& bytes,
                        const std::string& sha256) {
  return "\"" + name + "\": {\"link\": \"" + win::WideToUtf8(itest::NginxUrl(L"/")) + server +
         "/\", \"checkType\": \"md5\", \"fileSize\": " + std::to_string(bytes.size()) + ", \"md5\": \"" +
         Md5Hex(bytes) + "\", \"sha256\": \"" + sha256 + "\", \"path\": \"/\"}";
}

void PublishSignedGame(const std::string& server, const std::vector<GameFile>& files, Signature manifestSignature) {
  std::string members;
  for (const GameFile& f : files) {
    itest::PutWwwFile(server + "/" + f.name, f.bytes);
    members += (members.empty() ? "" : ",") + SignedEntry(server, f.name, f.bytes, Sha256Hex(f.bytes));
  }
  PutSignedWwwFile(server + "/downloadconfig.json", "{\"file2Update\": {" + members + "}}", manifestSignature);
}

}  // namespace e2e
