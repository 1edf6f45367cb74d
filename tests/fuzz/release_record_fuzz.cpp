// The reader of the release record (server bytes). Whatever it accepts must
// be the one spelling of what it returns: written back out as the kit
// writes a record, it gives exactly the input, and the signed message is
// the context followed by the input up to its signature line (and, for a
// two-key record, the expiry's message that and its expiry line).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_support.h"
#include "tests/support/der_signature.h"
#include "tests/support/release_record_text.h"
#include "update/release_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::optional<update::ReleaseRecord> record = update::ParseReleaseRecord(input);
  if (!record) return 0;

  const bool twoKeys = record->version == 2;
  testfiles::RecordFields fields;
  fields.number = record->number;
  fields.expires = record->expires;
  fields.channel = record->channel;
  fields.manifest = {record->manifest.size, record->manifest.sha256};
  fields.launcher = {record->launcher.size, record->launcher.sha256};
  fields.config = {record->config.size, record->config.sha256};
  fuzz::Check(twoKeys || (record->version == 1 && record->until == record->expires),
              "a one-key record's bound is its expiry");
  const std::string body = testfiles::RecordBody(
      fields, twoKeys ? std::optional<uint64_t>(record->until) : std::nullopt);
  const std::string signature = testfiles::DerSignature(record->signature.data());
  const std::string written =
      twoKeys ? testfiles::TwoKeyRecordText(body, signature, record->expires,
                                            testfiles::DerSignature(record->renewal.data()))
              : testfiles::RecordText(body, signature);
  fuzz::Check(written == input, "an accepted record is its own one spelling");
  fuzz::Check(record->signedMessage == testfiles::RecordSignedMessage(body),
              "the signed message is the context and the lines before the signature");
  fuzz::Check(
      !twoKeys || record->renewalMessage == testfiles::ExpirySignedMessage(body, record->expires),
      "the expiry's message is its context, the same lines and the expiry line");
  fuzz::Check(record->number >= 1, "a release number is at least 1");
  return 0;
}
