#include "update/signature_formats.h"

#include <algorithm>
#include <string>

#include "http/base64.h"

namespace update {
namespace {

// SEQUENCE { SEQUENCE { id-ecPublicKey, prime256v1 }, BIT STRING (0 unused
// bits, uncompressed point 04) }: every P-256 key starts with these bytes.
constexpr uint8_t kP256KeyPrefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                      0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                      0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};

// One INTEGER at `at`, left-padded into 32 bytes of `out`; advances `at`.
bool ReadInteger(std::string_view der, size_t& at, uint8_t* out) {
  if (der.size() - at < 2 || static_cast<uint8_t>(der[at]) != 0x02) return false;
  size_t length = static_cast<uint8_t>(der[at + 1]);
  at += 2;
  if (length == 0 || length > 33 || der.size() - at < length) return false;
  const auto* value = reinterpret_cast<const uint8_t*>(der.data() + at);
  at += length;
  if (value[0] & 0x80) return false;                                    // negative
  if (length > 1 && value[0] == 0 && !(value[1] & 0x80)) return false;  // not minimal
  if (value[0] == 0 && length > 1) {
    ++value;
    --length;
  }
  if (length > 32) return false;
  std::fill(out, out + 32 - length, uint8_t{0});
  std::copy(value, value + length, out + 32 - length);
  return true;
}

}  // namespace

std::optional<EcPoint> PublicKeyFromText(std::string_view text) {
  const std::optional<std::string> der = net::DecodeBase64(text);
  if (!der || der->size() != sizeof kP256KeyPrefix + 64) return std::nullopt;
  if (!std::equal(std::begin(kP256KeyPrefix), std::end(kP256KeyPrefix),
                  reinterpret_cast<const uint8_t*>(der->data())))
    return std::nullopt;
  EcPoint point;
  std::copy(der->begin() + sizeof kP256KeyPrefix, der->end(), point.begin());
  return point;
}

std::optional<RawSignature> SignatureFromDer(std::string_view der) {
  // Two INTEGERs of at most 35 bytes each never need a long-form length.
  if (der.size() < 2 || static_cast<uint8_t>(der[0]) != 0x30) return std::nullopt;
  const uint8_t length = static_cast<uint8_t>(der[1]);
  if ((length & 0x80) || length != der.size() - 2) return std::nullopt;
  RawSignature signature;
  size_t at = 2;
  if (!ReadInteger(der, at, signature.data()) || !ReadInteger(der, at, signature.data() + 32))
    return std::nullopt;
  if (at != der.size()) return std::nullopt;
  return signature;
}

}  // namespace update
