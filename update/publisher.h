// What the publisher vouches for. Built with a publisher key, the updater
// takes a file from the server only when the signature served beside it
// ("<file>.sig") verifies (signed mode); built without one, it checks no
// signature, as updaters always did. Worker thread.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "update/manifest_entry.h"
#include "update/signature_formats.h"

namespace update {

class Publisher {
 public:
  // Unsigned mode.
  Publisher() = default;
  // `keyText` as the build was given it: empty for unsigned mode; a key
  // that cannot be read makes every signature fail, never unsigned mode.
  explicit Publisher(std::string_view keyText);

  bool SignedMode() const { return signedMode_; }

  // Whether the signature served at `url` + ".sig" verifies `bytes`, or
  // the file at `path`, as they are. The signature comes in up to three
  // attempts, each with 15 s to connect, 15 s for each receive and 30 s in
  // all, and is refused past 1 KiB;
  // `totalMs`, when not 0, bounds the whole of it, retries included (for a
  // caller whose window waits).
  bool Signed(std::string_view bytes, const std::wstring& url, DWORD totalMs = 0) const;
  bool SignedFile(const std::wstring& path, const std::wstring& url) const;

 private:
  bool Verifies(const std::optional<std::array<uint8_t, 32>>& digest, const std::wstring& url,
                DWORD totalMs) const;

  bool signedMode_ = false;
  std::optional<EcPoint> key_;
};

// The refusal of a file whose signature is missing or does not verify.
std::wstring BadSignatureText(const std::wstring& name);
// The refusal of a downloaded game file that is not the one its signed entry describes.
std::wstring UnsignedContentText(const std::wstring& name);

// Whether the file at `path` has the MD5 of `entry` and, when the entry
// carries one, its SHA-256 (hex, either letter case).
bool MatchesEntry(const ManifestEntry& entry, const std::wstring& path);

}  // namespace update
