// Standard padded base64 (RFC 4648), as keys, signatures and HTTP logon
// tokens travel. Pure: no Windows headers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace net {

// `bytes` as padded base64.
std::string EncodeBase64(std::string_view bytes);

// The bytes of padded base64, one text per value ('=' only at the end, the
// bits the padding leaves unused zero); nullopt for anything else, an empty
// text included.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace net
