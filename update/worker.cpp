#include "update/worker.h"

#include <thread>

#include "ui/main_window.h"
#include "ui/synchronize.h"

namespace update {
namespace {

// Errors that escape a run end the worker silently; the buttons stay locked.
void RunDetached(TMainAutoUpdate* window, bool forceMd5) {
  std::thread([window, forceMd5] {
    try {
      window->RunUpdate(forceMd5);
    } catch (...) {
    }
  }).detach();
}

}  // namespace

void StartStartupWorker(TMainAutoUpdate* window) { RunDetached(window, false); }

}  // namespace update

void TDownloadThread::Start() {
  std::thread([] {
    try {
      TDownloadThread().Execute();
    } catch (...) {
    }
  }).detach();
}

void TDownloadThread::Execute() { MainAutoUpdate->RunUpdate(true); }

void TMainAutoUpdate::AutoCheckOnStartup() {
  ui::Synchronize([this] { setStatusButtonImg(2); });
  textPhanTram1().SetCaption(L"");
  textPhanTram1().SetTransparent(true);
  ProgressBar2().SetPosition(0);
  update::StartStartupWorker(this);
}

void TMainAutoUpdate::b_ReUpdate_Click() {
  ui::Synchronize([this] { setStatusButtonImg(2); });
  textPhanTram1().SetCaption(L"");
  textPhanTram1().SetTransparent(true);
  ProgressBar2().SetPosition(0);
  TDownloadThread::Start();
}

void TMainAutoUpdate::RunUpdate(bool forceMd5) {
  UpdateSelf(1);
  DownloadFileFromJsonList(forceMd5);
}
