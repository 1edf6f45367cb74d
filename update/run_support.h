// What both runs are given besides their display.
#pragma once

#include <functional>
#include <string>

#include "transfer/download.h"

namespace update {

// Downloads one file into place, showing its progress and failures on the
// run's display (see net::StartDownload; mode 1: for the self-update).
using DownloadFile =
    std::function<bool(std::wstring path, const std::wstring& url, int mode,
                       const net::AcceptDownload& accept, const net::DownloadOptions& options)>;

}  // namespace update
