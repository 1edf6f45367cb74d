// The main window starting the runs; the runs themselves live in update/.
#include "settings/updater_settings.h"
#include "ui/main_window.h"
#include "ui/synchronize.h"
#include "update/game_update_run.h"
#include "update/release_check.h"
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
  if (!publisher_.SignedMode()) {
    RunSelfUpdate(1, nullptr);
    RunGameUpdate(forceMd5, nullptr);
    return;
  }
  const std::optional<update::ReleaseRecord> release = AcceptedRelease();
  if (!release) return;
  RunSelfUpdate(1, &*release);
  RunGameUpdate(forceMd5, &*release);
}

bool TMainAutoUpdate::UpdateSelf(int enabled) {
  if (enabled == 0 || !publisher_.SignedMode()) return RunSelfUpdate(enabled, nullptr);
  const std::optional<update::ReleaseRecord> release = AcceptedRelease();
  return release ? RunSelfUpdate(enabled, &*release) : true;
}

void TMainAutoUpdate::DownloadFileFromJsonList(bool preferMd5) {
  if (!publisher_.SignedMode()) return RunGameUpdate(preferMd5, nullptr);
  const std::optional<update::ReleaseRecord> release = AcceptedRelease();
  if (release) RunGameUpdate(preferMd5, &*release);
}

std::optional<update::ReleaseRecord> TMainAutoUpdate::AcceptedRelease() {
  return update::AcceptReleaseForRun(publisher_, Server + JsonFile, JsonFile, *this);
}

bool TMainAutoUpdate::RunSelfUpdate(int enabled, const update::ReleaseRecord* release) {
  return update::SelfUpdateRun(settings::SelfUpdateFolderUrl(), release, *this, Download())
      .Run(enabled);
}

void TMainAutoUpdate::RunGameUpdate(bool preferMd5, const update::ReleaseRecord* release) {
  update::GameUpdateRun(Server + JsonFile, JsonFile, release, *this, Download(), manifestText,
                        downloadList)
      .Run(preferMd5);
}

update::DownloadFile TMainAutoUpdate::Download() {
  return [this](std::wstring path, const std::wstring& url, int mode,
                const net::AcceptDownload& accept, const net::DownloadOptions& options) {
    return StartDownload(std::move(path), url, mode, accept, options);
  };
}
