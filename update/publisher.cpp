/*
 * Holds the build's public keys and decides whether a release record, and then each file, is what
 * was signed. Vouches settles the record's signatures; the Matches functions then compare bytes or
 * files on disk with the digests that the record or a manifest entry states. A digest that can't
 * be computed counts as a mismatch throughout, so a failure refuses the file.
 */
#include "update/publisher.h"

#include <windows.h>

#include "transfer/file_probe.h"
#include "win/cng.h"
#include "win/strings.h"

namespace update {
namespace {

bool SameHex(const std::wstring& a, const std::wstring& b) {
  // Two empty texts do not match: an entry without an MD5 is refused, not waved through.
  if (a.size() != b.size() || a.empty()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (::towlower(a[i]) != ::towlower(b[i])) return false;
  return true;
}

bool SameDigest(const std::optional<win::Sha256Digest>& digest, const std::string& hex) {
  // Unlike SameHex, this comparison is exact, so the recorded digest must use the letter case
  // HexText writes.
  return digest && win::HexText(digest->data(), digest->size()) == win::Utf8ToWide(hex);
}

bool SignedBy(const std::vector<EcPoint>& keys, const std::string& message,
              const RawSignature& signature) {
  const std::optional<win::Sha256Digest> digest = win::Sha256Of(message);
  if (!digest) return false;
  // One matching key is enough, and an empty key list verifies nothing.
  for (const EcPoint& key : keys)
    if (win::VerifyP256(key, *digest, signature)) return true;
  return false;
}

}  // namespace

// The modes follow from whether key texts were given, not from whether they parse. With one
// unreadable key, signedMode_ is true while keys_ stays empty, so Vouches refuses every record.
Publisher::Publisher(std::string_view keyText, std::string_view backupKeyText,
                     std::string_view expiryKeyText)
    : signedMode_(!keyText.empty() || !backupKeyText.empty() || !expiryKeyText.empty()),
      twoKeys_(!expiryKeyText.empty()) {
  for (std::string_view text : {keyText, backupKeyText})
    if (std::optional<EcPoint> key = PublicKeyFromText(text)) keys_.push_back(*key);
  if (std::optional<EcPoint> key = PublicKeyFromText(expiryKeyText)) expiryKeys_.push_back(*key);
  // The release keys are appended so that they can sign a renewal too; the reverse does not hold,
  // as keys_ never receives the expiry key.
  expiryKeys_.insert(expiryKeys_.end(), keys_.begin(), keys_.end());
}

bool Publisher::Vouches(const ReleaseRecord& record) const {
  // The form must fit exactly: a build with an expiry key refuses a version 1 record, which would
  // otherwise get by without a renewal signature.
  if (record.version != (twoKeys_ ? 2 : 1)) return false;
  if (!SignedBy(keys_, record.signedMessage, record.signature)) return false;
  return !twoKeys_ || SignedBy(expiryKeys_, record.renewalMessage, record.renewal);
}

std::wstring BadSignatureText(const std::wstring& name) {
  return L"Lỗi: Chữ ký số của tệp " + name +
         L" không hợp lệ hoặc bị thiếu. Bản cập nhật này đã bị từ chối.";
}

std::wstring UnsignedContentText(const std::wstring& name) {
  return L"Lỗi: Tệp tải về không khớp với danh sách cập nhật đã ký: " + name;
}

std::wstring NotInReleaseText(const std::wstring& name) {
  return L"Lỗi: Tệp " + name +
         L" trên server không khớp với bản phát hành đã ký. Bản cập nhật này đã bị từ chối.";
}

bool MatchesEntry(const ManifestEntry& entry, const std::wstring& path) {
  if (!SameHex(net::FileMd5Hex(path), entry.md5)) return false;
  // SHA-256 only adds to the MD5 check and never replaces it.
  if (entry.sha256.empty()) return true;
  const std::optional<win::Sha256Digest> digest = win::FileSha256(path);
  return digest && SameHex(win::HexText(digest->data(), digest->size()), entry.sha256);
}

bool MatchesRecord(const RecordedFile& recorded, std::string_view bytes) {
  return bytes.size() == recorded.size && SameDigest(win::Sha256Of(bytes), recorded.sha256);
}

bool MatchesRecordFile(const RecordedFile& recorded, const std::wstring& path) {
  const int64_t size = net::FileSizeOf(path);
  // The sign is tested before the cast, which would turn -1 into a huge size; a wrong size also
  // ends the check before the file is hashed.
  return size >= 0 && static_cast<uint64_t>(size) == recorded.size &&
         SameDigest(win::FileSha256(path), recorded.sha256);
}

}  // namespace update
