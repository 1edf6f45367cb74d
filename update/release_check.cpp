#include "update/release_check.h"

#include <exception>
#include <memory>

#include "net/http_client.h"
#include "update/release_store.h"
#include "win/files.h"
#include "win/strings.h"

namespace update {
namespace {

constexpr int kRecordAttempts = 3;
constexpr DWORD kRecordTimeoutMs = 15000;
// One bound for the record before a run, retries included.
constexpr DWORD kRunRecordDeadlineMs = 30000;
constexpr wchar_t kRefused[] = L" Bản cập nhật này đã bị từ chối.";

// The bytes served at `url`; nullopt when the server has none there (any
// status outside 200..299 at once, other failures after a few attempts) or
// none came before the deadline.
std::optional<std::string> FetchRecord(const std::wstring& url, DWORD totalMs) {
  const ULONGLONG deadline = ::GetTickCount64() + totalMs;
  for (int attempt = 1; attempt <= kRecordAttempts; ++attempt) {
    if (::GetTickCount64() >= deadline) break;
    try {
      std::unique_ptr<net::HttpClient> client = net::MakeHttpClient();
      client->SetConnectTimeout(kRecordTimeoutMs);
      client->SetReadTimeout(kRecordTimeoutMs);
      client->SetDeadline(deadline);
      net::StringSink sink(kReleaseRecordLimit);
      client->Get(url, sink);
      return sink.bytes;
    } catch (const net::HttpError&) {
      return std::nullopt;
    } catch (const std::exception&) {
    }
  }
  return std::nullopt;
}

uint64_t UnixNow() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  constexpr uint64_t kUnixEpoch = 116444736000000000;  // 1970-01-01 in 100 ns since 1601
  return ticks < kUnixEpoch ? 0 : (ticks - kUnixEpoch) / 10000000;
}

std::wstring RefusalText(RecordRefusal refusal, const ReleaseRecord& record,
                         const std::wstring& channel, std::optional<uint64_t> highest) {
  switch (refusal) {
    case RecordRefusal::kOtherChannel:
      return L"Lỗi: Bản phát hành trên server dành cho " + win::Utf8ToWide(record.channel) +
             L", không phải " + channel + L"." + kRefused;
    case RecordRefusal::kOlder:
      return L"Lỗi: Bản phát hành trên server (số " + std::to_wstring(record.number) +
             L") cũ hơn bản đã cài (số " + std::to_wstring(highest.value_or(0)) + L")." + kRefused;
    case RecordRefusal::kExpired:
      return L"Lỗi: Bản phát hành trên server đã hết hạn." + std::wstring(kRefused);
    case RecordRefusal::kNone:
      break;
  }
  return L"";
}

}  // namespace

std::wstring ReleaseRecordUrl(const std::wstring& manifestUrl) { return manifestUrl + L".release"; }

std::optional<ReleaseRecord> AcceptRelease(
    const Publisher& publisher, const std::wstring& manifestUrl, const std::wstring& channel,
    const std::wstring& installFolder, DWORD totalMs,
    const std::function<void(const std::wstring&)>& showMessage) {
  const std::optional<std::string> bytes = FetchRecord(ReleaseRecordUrl(manifestUrl), totalMs);
  std::optional<ReleaseRecord> record;
  if (bytes) record = ParseReleaseRecord(*bytes);
  if (!record || !publisher.Vouches(*record)) {
    showMessage(BadSignatureText(channel + L".release"));
    return std::nullopt;
  }
  const std::optional<uint64_t> highest = HighestRelease(installFolder);
  const RecordRefusal refusal = JudgeRecord(*record, win::WideToUtf8(channel), highest, UnixNow());
  if (refusal != RecordRefusal::kNone) {
    showMessage(RefusalText(refusal, *record, channel, highest));
    return std::nullopt;
  }
  if (!highest || record->number > *highest) StoreRelease(installFolder, record->number);
  return record;
}

std::optional<ReleaseRecord> AcceptReleaseForRun(const Publisher& publisher,
                                                 const std::wstring& manifestUrl,
                                                 const std::wstring& channel, RunDisplay& display) {
  std::optional<ReleaseRecord> release =
      AcceptRelease(publisher, manifestUrl, channel, win::CurrentDirectory(), kRunRecordDeadlineMs,
                    [&display](const std::wstring& text) { display.ShowMessage(text); });
  if (!release) display.ShowReleaseRefused();
  return release;
}

}  // namespace update
