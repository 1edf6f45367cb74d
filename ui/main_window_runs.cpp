// The main window starting the runs; the runs themselves live in update/.
#include "settings/updater_settings.h"
#include "ui/main_window.h"
#include "ui/synchronize.h"
#include "update/update_runs.h"
#include "update/worker.h"

void TMainAutoUpdate::AutoCheckOnStartup() {
  ui::Synchronize([this] { setStatusButtonImg(2); });
  textPhanTram1().SetCaption(L"");
  textPhanTram1().SetTransparent(true);
  ProgressBar2().SetPosition(0);
  update::StartStartupWorker([this] { RunUpdate(false); });
}

void TMainAutoUpdate::b_ReUpdate_Click() {
  ui::Synchronize([this] { setStatusButtonImg(2); });
  textPhanTram1().SetCaption(L"");
  textPhanTram1().SetTransparent(true);
  ProgressBar2().SetPosition(0);
  TDownloadThread::Start([] { MainAutoUpdate->RunUpdate(true); });
}

void TMainAutoUpdate::RunUpdate(bool forceMd5) { update::RunUpdate(RunSetup(), forceMd5); }

bool TMainAutoUpdate::UpdateSelf(int enabled) { return update::UpdateSelf(RunSetup(), enabled); }

void TMainAutoUpdate::DownloadFileFromJsonList(bool preferMd5) {
  update::UpdateGame(RunSetup(), preferMd5);
}

update::RunSetup TMainAutoUpdate::RunSetup() {
  return {publisher_,        *this,    Download(),   settings::SelfUpdateFolderUrl(),
          Server + JsonFile, JsonFile, manifestText, downloadList};
}

update::DownloadFile TMainAutoUpdate::Download() {
  return [this](std::wstring path, const std::wstring& url, int mode,
                const net::AcceptDownload& accept, const net::DownloadOptions& options) {
    return StartDownload(std::move(path), url, mode, accept, options);
  };
}
