#include "transfer/fetch_text.h"

#include <exception>

#include "client/http_client.h"
#include "win/error.h"
#include "win/strings.h"

namespace net {

std::wstring BodyText(std::string_view bytes) { return win::AnsiToWide(bytes); }

std::optional<std::string> FetchBytes(const std::wstring& url, const FetchPolicy& policy) {
  ::Sleep(policy.firstPauseMs);
  std::unique_ptr<HttpClient> client = MakeHttpClient();
  StringSink buffer(policy.maxBytes);
  std::wstring errorText;
  for (int attempt = 1; attempt <= policy.attempts; ++attempt) {
    if (attempt > 1) ::Sleep(policy.retryPauseMs);  // after each failure but the last
    try {
      buffer.bytes.clear();
      client->SetConnectTimeout(policy.connectTimeoutMs);
      client->SetReadTimeout(policy.readTimeoutMs);
      client->SetDeadline(::GetTickCount64() + policy.attemptMs);
      client->SetRevalidate(policy.revalidate);
      client->Get(url, buffer);
      return std::move(buffer.bytes);
    } catch (const win::Error& e) {
      errorText = e.text();
    } catch (const std::exception& e) {
      errorText = win::Utf8ToWide(e.what());
    }
  }
  std::wstring message =
      L"Lỗi khi kết nối: " + errorText + L". Hãy báo cho admin để xử lý nhé (1).";
  if (policy.showMessage) policy.showMessage(message);
  return std::nullopt;
}

}  // namespace net
