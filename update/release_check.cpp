#include "update/release_check.h"

#include <exception>
#include <memory>

#include "client/http_client.h"
#include "update/connection_recovery.h"
#include "update/release_store.h"
#include "win/error.h"
#include "win/files.h"
#include "win/strings.h"

namespace update {
namespace {

// Attempts and pauses as for the digest's fetch, so that an unreachable
// server is told and met with the same IPv6 offer; the deadline bounds them.
constexpr int kRecordAttempts = 30;
constexpr DWORD kRecordRetryPauseMs = 500;
constexpr DWORD kRecordTimeoutMs = 15000;
constexpr wchar_t kRefused[] = L" Bản cập nhật này đã bị từ chối.";

// What came from the record's address: its bytes, or nothing; `failure`
// holds the last error when no server answered at all, as opposed to one
// that answered without a record (a status, a body that is none).
struct RecordFetch {
  std::optional<std::string> bytes;
  std::wstring failure;
};

// The record's capped body, noting whether any of a body came at all.
struct RecordSink final : net::BodySink {
  net::StringSink capped{kReleaseRecordLimit};
  bool bodyCame = false;
  void Write(const char* data, size_t n) override {
    bodyCame = bodyCame || n > 0;
    capped.Write(data, n);
  }
};

// An attempt that our own deadline cut short says nothing of the server:
// the error an earlier attempt met (a refused connection) is the one told.
void KeepFailure(RecordFetch& fetched, std::wstring failure, ULONGLONG deadline) {
  if (::GetTickCount64() >= deadline && !fetched.failure.empty()) return;
  fetched.failure = std::move(failure);
}

// Any status outside 200..299, or a body that is none, ends it at once;
// other failures are tried again, all before the deadline.
RecordFetch FetchRecord(const std::wstring& url, DWORD totalMs) {
  const ULONGLONG deadline = ::GetTickCount64() + totalMs;
  RecordFetch fetched;
  for (int attempt = 1; attempt <= kRecordAttempts; ++attempt) {
    if (attempt > 1) ::Sleep(kRecordRetryPauseMs);
    if (::GetTickCount64() >= deadline) break;
    RecordSink sink;
    try {
      std::unique_ptr<net::HttpClient> client = net::MakeHttpClient();
      client->SetConnectTimeout(kRecordTimeoutMs);
      client->SetReadTimeout(kRecordTimeoutMs);
      client->SetDeadline(deadline);
      client->SetRevalidate(true);  // each release writes a new one under the same URL
      client->Get(url, sink);
      fetched.bytes = std::move(sink.capped.bytes);
      return fetched;
    } catch (const net::HttpError&) {
      return fetched;
    } catch (const win::Error& e) {
      KeepFailure(fetched, e.text(), deadline);
    } catch (const std::exception& e) {
      KeepFailure(fetched, win::Utf8ToWide(e.what()), deadline);
    }
    if (sink.bodyCame) {  // a server is there, and serves no record
      fetched.failure.clear();
      break;
    }
  }
  return fetched;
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

namespace {

struct Taken {
  std::optional<ReleaseRecord> record;
  bool unreachable = false;  // the server never answered
};

Taken Take(const Publisher& publisher, const std::wstring& manifestUrl, const std::wstring& channel,
           const std::wstring& installFolder, DWORD totalMs,
           const std::function<void(const std::wstring&)>& showMessage) {
  const RecordFetch fetched = FetchRecord(manifestUrl + publisher.RecordSuffix(), totalMs);
  if (!fetched.bytes && !fetched.failure.empty()) {
    // As the digest's fetch says it: the server, not the release, failed.
    showMessage(L"Lỗi khi kết nối: " + fetched.failure + L". Hãy báo cho admin để xử lý nhé (1).");
    return {std::nullopt, true};
  }
  std::optional<ReleaseRecord> record;
  if (fetched.bytes) record = ParseReleaseRecord(*fetched.bytes);
  if (!record || !publisher.Vouches(*record)) {
    showMessage(BadSignatureText(channel + publisher.RecordSuffix()));
    return {};
  }
  const std::optional<uint64_t> highest = HighestRelease(installFolder);
  const RecordRefusal refusal = JudgeRecord(*record, win::WideToUtf8(channel), highest, UnixNow());
  if (refusal != RecordRefusal::kNone) {
    showMessage(RefusalText(refusal, *record, channel, highest));
    return {};
  }
  if (!highest || record->number > *highest) StoreRelease(installFolder, record->number);
  return {record};
}

}  // namespace

std::optional<ReleaseRecord> AcceptRelease(
    const Publisher& publisher, const std::wstring& manifestUrl, const std::wstring& channel,
    const std::wstring& installFolder, DWORD totalMs,
    const std::function<void(const std::wstring&)>& showMessage) {
  return Take(publisher, manifestUrl, channel, installFolder, totalMs, showMessage).record;
}

std::optional<ReleaseRecord> AcceptReleaseForRun(const Publisher& publisher,
                                                 const std::wstring& manifestUrl,
                                                 const std::wstring& channel, RunDisplay& display,
                                                 DWORD totalMs) {
  const Taken taken = Take(publisher, manifestUrl, channel, win::CurrentDirectory(), totalMs,
                           [&display](const std::wstring& text) { display.ShowMessage(text); });
  if (taken.record) return taken.record;
  // A server that cannot be reached may be an IPv6 route, as for the digest.
  if (taken.unreachable) OfferIPv6Recovery(display);
  display.ShowReleaseRefused();
  return std::nullopt;
}

}  // namespace update
