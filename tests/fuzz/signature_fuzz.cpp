// The readers of the publisher's signature (server bytes) and key. Whatever
// they accept must be the one strict encoding of what they return: written
// back out, it gives exactly the input, so no two inputs read as one value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/base64.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/der_signature.h"
#include "update/signature_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (auto signature = update::SignatureFromDer(input)) {
    fuzz::Check(testfiles::DerSignature(signature->data()) == input,
                "an accepted signature is its own strict DER");
  }

  if (auto bytes = net::DecodeBase64(input)) {
    fuzz::Check(net::EncodeBase64(*bytes) == input, "accepted base64 is its own padded form");
  }

  if (auto point = update::PublicKeyFromText(input)) {
    static const char kPrefix[] =
        "\x30\x59\x30\x13\x06\x07\x2a\x86\x48\xce\x3d\x02\x01\x06\x08\x2a\x86\x48\xce"
        "\x3d\x03\x01\x07\x03\x42\x00\x04";
    const std::string prefix(kPrefix, sizeof kPrefix - 1);  // it holds a zero byte
    const std::string der =
        prefix + std::string(reinterpret_cast<const char*>(point->data()), point->size());
    fuzz::Check(net::EncodeBase64(der) == input, "an accepted key is its own padded base64");
  }
  return 0;
}
