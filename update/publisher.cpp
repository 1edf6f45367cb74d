#include "update/publisher.h"

#include <windows.h>

#include <exception>

#include "net/file_probe.h"
#include "net/http_client.h"
#include "win/cng.h"
#include "win/error.h"
#include "win/strings.h"

namespace update {
namespace {

constexpr int kSignatureAttempts = 3;
constexpr DWORD kSignatureTimeoutMs = 15000;
// Each attempt as a whole, so a trickle of bytes cannot outlast it.
constexpr DWORD kSignatureAttemptMs = 30000;
// A signature is 72 bytes at most; a server sending more is not sending one.
constexpr size_t kSignatureLimit = 1024;

// The bytes served at `url`; nullopt when the server has none there (any
// status outside 200..299 at once, other failures after a few attempts),
// or none came within `totalMs` (0: no bound but the attempts' own).
std::optional<std::string> FetchSignature(const std::wstring& url, DWORD totalMs) {
  const ULONGLONG deadline = totalMs != 0 ? ::GetTickCount64() + totalMs : 0;
  for (int attempt = 1; attempt <= kSignatureAttempts; ++attempt) {
    if (deadline != 0 && ::GetTickCount64() >= deadline) break;
    try {
      std::unique_ptr<net::HttpClient> client = net::MakeHttpClient();
      client->SetConnectTimeout(kSignatureTimeoutMs);
      client->SetReadTimeout(kSignatureTimeoutMs);
      const ULONGLONG attemptEnd = ::GetTickCount64() + kSignatureAttemptMs;
      client->SetDeadline(deadline != 0 && deadline < attemptEnd ? deadline : attemptEnd);
      net::StringSink sink(kSignatureLimit);
      client->Get(url, sink);
      return sink.bytes;
    } catch (const net::HttpError&) {
      return std::nullopt;
    } catch (const std::exception&) {
    }
  }
  return std::nullopt;
}

bool SameHex(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size() || a.empty()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (::towlower(a[i]) != ::towlower(b[i])) return false;
  return true;
}

}  // namespace

Publisher::Publisher(std::string_view keyText)
    : signedMode_(!keyText.empty()), key_(PublicKeyFromText(keyText)) {}

bool Publisher::Signed(std::string_view bytes, const std::wstring& url, DWORD totalMs) const {
  return Verifies(win::Sha256Of(bytes), url, totalMs);
}

bool Publisher::SignedFile(const std::wstring& path, const std::wstring& url) const {
  return Verifies(win::FileSha256(path), url, 0);
}

bool Publisher::Verifies(const std::optional<std::array<uint8_t, 32>>& digest,
                         const std::wstring& url, DWORD totalMs) const {
  if (!key_ || !digest) return false;
  const std::optional<std::string> der = FetchSignature(url + L".sig", totalMs);
  if (!der) return false;
  const std::optional<RawSignature> signature = SignatureFromDer(*der);
  return signature && win::VerifyP256(*key_, *digest, *signature);
}

std::wstring BadSignatureText(const std::wstring& name) {
  return L"Lỗi: Chữ ký số của tệp " + name +
         L" không hợp lệ hoặc bị thiếu. Bản cập nhật này đã bị từ chối.";
}

std::wstring UnsignedContentText(const std::wstring& name) {
  return L"Lỗi: Tệp tải về không khớp với danh sách cập nhật đã ký: " + name;
}

bool MatchesEntry(const ManifestEntry& entry, const std::wstring& path) {
  if (!SameHex(net::FileMd5Hex(path), entry.md5)) return false;
  if (entry.sha256.empty()) return true;
  const std::optional<win::Sha256Digest> digest = win::FileSha256(path);
  return digest && SameHex(win::HexText(digest->data(), digest->size()), entry.sha256);
}

}  // namespace update
