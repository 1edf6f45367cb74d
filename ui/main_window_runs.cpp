// The main window starting the runs; the runs themselves live in update/.
#include "settings/updater_settings.h"
#include "ui/main_window.h"
#include "ui/synchronize.h"
#include "update/game_update_run.h"
#include "update/self_update.h"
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

void TMainAutoUpdate::RunUpdate(bool forceMd5) {
  UpdateSelf(1);
  DownloadFileFromJsonList(forceMd5);
}

bool TMainAutoUpdate::UpdateSelf(int enabled) {
  return update::SelfUpdateRun(settings::SelfUpdateFolderUrl(), publisher_, *this, Download())
      .Run(enabled);
}

void TMainAutoUpdate::DownloadFileFromJsonList(bool preferMd5) {
  update::GameUpdateRun(Server + JsonFile, JsonFile, publisher_, *this, Download(), manifestText,
                        downloadList)
      .Run(preferMd5);
}

update::DownloadFile TMainAutoUpdate::Download() {
  return [this](std::wstring path, const std::wstring& url, int mode,
                const net::AcceptDownload& accept) {
    return StartDownload(std::move(path), url, mode, accept);
  };
}
