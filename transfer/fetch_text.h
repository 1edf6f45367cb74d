// Response bodies as text, and the retrying text fetch of the self-update.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// A body's bytes read through the system's ANSI code page: no UTF-8
// decoding, no byte-order mark handling; no bytes give empty text.
std::wstring BodyText(std::string_view bytes);

// The waits and attempts of FetchBytes; the defaults are the shipped ones.
struct FetchPolicy {
  DWORD firstPauseMs = 250;
  int attempts = 30;
  DWORD connectTimeoutMs = 15000;
  DWORD readTimeoutMs = 15000;
  DWORD retryPauseMs = 500;  // after each failed attempt but the last
  // Each attempt fails once its body passes `maxBytes` or once it has taken
  // `attemptMs` in all, connect included: the per-receive time-out alone
  // lets a server that sends a byte now and then hold the fetch for ever.
  // The defaults fit md5.txt, 32 hex digits.
  size_t maxBytes = 4096;
  DWORD attemptMs = 30000;
  // Asks caches on the way to revalidate (HttpClient::SetRevalidate): for a
  // file that changes under its URL, as md5.txt does.
  bool revalidate = false;
  // Shows the message after the last failed attempt (the run's display).
  std::function<void(const std::wstring&)> showMessage;
};

// GETs `url` with one client, retrying on any error the client raises; the
// body's bytes on success. After the last failed attempt it shows
// "Lỗi khi kết nối: <error text>. Hãy báo cho admin để xử lý nhé (1)." and
// returns nullopt. Blocks for the whole run, pauses included; meant for a
// worker thread.
std::optional<std::string> FetchBytes(const std::wstring& url, const FetchPolicy& policy = {});

}  // namespace net
