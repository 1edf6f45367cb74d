// What the publisher vouches for. Built with a publisher key, the updater
// takes a release only when the release record served beside the manifest
// carries the signature of that key or of the build's backup key (signed
// mode), and then only the files the record and the manifest describe;
// built without one, it checks no signature, as updaters always did.
// Built with an expiry key as well, it reads the two-key record instead,
// whose expiry that online key signs (update/release_record.h).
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
  // The keys as the build was given them, the backup and expiry ones
  // possibly empty: all empty for unsigned mode; a key that cannot be read
  // verifies nothing, it never makes unsigned mode.
  explicit Publisher(std::string_view keyText, std::string_view backupKeyText = {},
                     std::string_view expiryKeyText = {});

  bool SignedMode() const { return signedMode_; }

  // Where the record this build reads is served: after the manifest's URL
  // (or name), ".release", or ".release2" for the two-key record.
  std::wstring RecordSuffix() const { return twoKeys_ ? L".release2" : L".release"; }

  // Whether the record is of this build's form and signed by it: a
  // one-key record by either release key; a two-key record's content by
  // either release key and its expiry by the expiry key (or a release key,
  // which may do anything the expiry key may).
  bool Vouches(const ReleaseRecord& record) const;

 private:
  bool signedMode_ = false;
  bool twoKeys_ = false;
  std::vector<EcPoint> keys_;
  std::vector<EcPoint> expiryKeys_;  // the expiry key, then the release keys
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
