// The publisher's signed release record, served beside the manifest
// ("<manifest URL>.release"): which release is current, until when, for
// which channel, and the size and SHA-256 of the manifest, the launcher and
// config.ini. Pure: no Win32, so the reader of these server bytes can be
// fuzzed natively.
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

struct ReleaseRecord {
  uint64_t number = 0;
  uint64_t expires = 0;  // Unix time; expired from this second on
  std::string channel;
  RecordedFile manifest;
  RecordedFile launcher;
  RecordedFile config;
  RawSignature signature{};
  // What the signature covers: a fixed context, then the record's lines up
  // to the signature line, as served.
  std::string signedMessage;
};

// The record in `bytes`, read strictly: exactly its eight lines, each
// ended by one LF, fields split by one space, numbers in their one decimal
// spelling, digests in lowercase hex, a strict DER signature in padded
// base64. nullopt for anything else.
std::optional<ReleaseRecord> ParseReleaseRecord(std::string_view bytes);

// Why a record whose signature verified is still not taken.
enum class RecordRefusal { kNone, kOtherChannel, kOlder, kExpired };

// `channel`: the manifest's name as the settings give it; `highest`: the
// highest number accepted before for this install; `now`: Unix time. The
// same number as before is taken again: a release is installed in more than
// one run.
RecordRefusal JudgeRecord(const ReleaseRecord& record, std::string_view channel,
                          std::optional<uint64_t> highest, uint64_t now);

}  // namespace update
