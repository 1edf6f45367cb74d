#include "update/manifest_fetch.h"

#include <exception>
#include <memory>

#include "client/http_client.h"
#include "transfer/fetch_text.h"
#include "win/error.h"
#include "win/strings.h"

namespace update {

std::optional<std::string> FetchManifest(const std::wstring& url,
                                         const ManifestFetchPolicy& policy) {
  std::wstring errorText;
  for (int attempt = 1; attempt <= policy.attempts; ++attempt) {
    try {
      // A fresh client each time, so nothing of a failed connection carries over.
      std::unique_ptr<net::HttpClient> client = net::MakeHttpClient();
      client->SetConnectTimeout(policy.connectTimeoutMs);
      client->SetReadTimeout(policy.readTimeoutMs);
      client->SetMinimumRate(policy.minimumRate);
      // The manifest changes under its URL with every release.
      client->SetRevalidate(true);
      net::StringSink buffer(policy.maxBytes);
      client->Get(url, buffer);
      return std::move(buffer.bytes);
    } catch (const win::Error& e) {
      errorText = e.text();
    } catch (const std::exception& e) {
      errorText = win::Utf8ToWide(e.what());
    }
  }
  const std::wstring message =
      L"Lỗi tải file JSON sau " + std::to_wstring(policy.attempts) + L" lần thử: " + errorText;
  if (policy.showMessage) policy.showMessage(message);
  return std::nullopt;
}

}  // namespace update
