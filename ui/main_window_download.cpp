// The main window as the display of downloads (worker side).
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/synchronize.h"

bool TMainAutoUpdate::StartDownload(std::wstring path, const std::wstring& url, int mode,
                                    const net::AcceptDownload& accept,
                                    const net::DownloadOptions& options) {
  net::DownloadOptions kept = options;
  kept.connection = &connection_;
  return net::StartDownload(std::move(path), url, mode, progress_, *this, accept, kept);
}

void TMainAutoUpdate::ShowFileProgress(int percent, const std::optional<std::wstring>& speedLine) {
  ui::Synchronize([&] {
    ProgressBar2().SetPosition(percent);
    textPhanTram1().SetCaption(std::to_wstring(percent) + L"%");
    if (speedLine) TextAllProgress().SetCaption(*speedLine);
  });
}

void TMainAutoUpdate::ShowMessage(const std::wstring& text) { ui::Notify(text); }
