// The publisher's signed release record, served beside the manifest
// ("<manifest URL>.release", or ".release2" for the two-key form): which
// release is current, until when, for which channel, and the size and
// SHA-256 of the manifest, the launcher and config.ini. Pure: no Win32, so the reader of these
// server bytes can be fuzzed natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "update/signature_formats.h"

namespace update {

// A record is never longer than this.
constexpr size_t kReleaseRecordLimit = 4096;

struct RecordedFile {
  uint64_t size = 0;
  std::string sha256;  // 64 lowercase hex digits
};

// Two forms. A one-key record ("release 1") is signed whole by a release
// key. A two-key record ("release 2") carries the release key's signature
// over its content, with `until` as that key's bound, and then an expiry
// with a second signature, by the online expiry key, over the same content
// and that expiry: the expiry key can keep a release current, never name
// another.
struct ReleaseRecord {
  int version = 1;
  uint64_t number = 0;
  uint64_t expires = 0;  // Unix time; expired from this second on
  uint64_t until = 0;    // the release key's own bound: `expires` for a one-key record
  std::string channel;
  RecordedFile manifest;
  RecordedFile launcher;
  RecordedFile config;
  RawSignature signature{};
  // What the release key's signature covers: a fixed context, then the
  // record's lines up to the signature line, as served.
  std::string signedMessage;
  // Two-key records: the expiry key's signature, and what it covers: its
  // own context, the same lines, then the expiry line.
  RawSignature renewal{};
  std::string renewalMessage;
};

// The record in `bytes`, read strictly: exactly the lines of its form,
// each ended by one LF, fields split by one space, numbers in their one
// decimal spelling, digests in lowercase hex, strict DER signatures in
// padded base64. nullopt for anything else.
std::optional<ReleaseRecord> ParseReleaseRecord(std::string_view bytes);

// Why a record whose signature verified is still not taken.
enum class RecordRefusal { kNone, kOtherChannel, kOlder, kExpired };

// `channel`: the manifest's name as the settings give it; `highest`: the
// highest number accepted before for this install; `now`: Unix time, which
// must be before both `expires` and `until`. The
// same number as before is taken again: a release is installed in more than
// one run.
RecordRefusal JudgeRecord(const ReleaseRecord& record, std::string_view channel,
                          std::optional<uint64_t> highest, uint64_t now);

}  // namespace update
