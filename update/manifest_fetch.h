// Fetching the update manifest's text, with its own attempts and message.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "client/minimum_rate.h"

namespace update {

// The attempts and time-outs of FetchManifest; the defaults are the
// shipped ones.
struct ManifestFetchPolicy {
  int attempts = 30;
  DWORD connectTimeoutMs = 15000;
  DWORD readTimeoutMs = 15000;
  // Each attempt fails once its body passes `maxBytes` (a manifest of tens
  // of thousands of entries stays far below 16 MiB) or its rate stays below
  // `minimumRate`: no bound on the whole, so a slow link loads any manifest
  // a fast one does.
  size_t maxBytes = 16u << 20;
  net::MinimumRate minimumRate = net::kTransferFloor;
  // Shows the message after the last failed attempt (the run's display).
  std::function<void(const std::wstring&)> showMessage;
};

// GETs `url` with a fresh client per attempt and no pause between attempts,
// asking caches on the way to revalidate;
// the body's bytes on the first success. After the last
// failed attempt it shows "Lỗi tải file JSON sau <attempts> lần thử: <error
// text>" and returns nullopt; the caller then offers the IPv6 recovery.
// Blocks for the whole run; meant for a worker thread.
std::optional<std::string> FetchManifest(const std::wstring& url,
                                         const ManifestFetchPolicy& policy = {});

}  // namespace update
