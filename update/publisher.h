// What the publisher vouches for. Built with a publisher key, the updater
// takes a release only when the release record served beside the manifest
// carries the signature of that key or of the build's backup key (signed
// mode), and then only the files the record and the manifest describe;
// built without one, it checks no signature, as updaters always did.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/manifest_entry.h"
#include "update/release_record.h"
#include "update/signature_formats.h"

namespace update {

class Publisher {
 public:
  // Unsigned mode.
  Publisher() = default;
  // The keys as the build was given them, the backup one possibly empty:
  // both empty for unsigned mode; a key that cannot be read verifies
  // nothing, it never makes unsigned mode.
  explicit Publisher(std::string_view keyText, std::string_view backupKeyText = {});

  bool SignedMode() const { return signedMode_; }

  // Whether either key signed the record's signed message.
  bool Vouches(const ReleaseRecord& record) const;

 private:
  bool signedMode_ = false;
  std::vector<EcPoint> keys_;
};

// The refusal of a file whose signature is missing or does not verify.
std::wstring BadSignatureText(const std::wstring& name);
// The refusal of a downloaded game file that is not the one its signed entry describes.
std::wstring UnsignedContentText(const std::wstring& name);
// The refusal of a file of the release that is not the one the record describes.
std::wstring NotInReleaseText(const std::wstring& name);

// Whether the file at `path` has the MD5 of `entry` and, when the entry
// carries one, its SHA-256 (hex, either letter case).
bool MatchesEntry(const ManifestEntry& entry, const std::wstring& path);

// Whether the bytes, or the file at `path`, have the recorded size and SHA-256.
bool MatchesRecord(const RecordedFile& recorded, std::string_view bytes);
bool MatchesRecordFile(const RecordedFile& recorded, const std::wstring& path);

}  // namespace update
