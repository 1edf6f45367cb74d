// The main window as the display of the runs: each call is handed to the UI
// thread and waited for.
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/shutdown.h"
#include "ui/synchronize.h"
#include "update/final_text.h"

void TMainAutoUpdate::ShowStatus(const std::wstring& text) {
  ui::Synchronize([&] { TextNowProgress().SetCaption(text); });
}

void TMainAutoUpdate::ShowCheckStart(const std::wstring& text) {
  ui::Synchronize([&] {
    TextNowProgress().SetCaption(text);
    TextNowProgress().SetTransparent(false);
  });
}

void TMainAutoUpdate::ShowSelfDownloadStart(const std::wstring& text) {
  ui::Synchronize([&] {
    TextNowProgress().SetCaption(text);
    textPhanTram1().SetTransparent(false);
  });
}

void TMainAutoUpdate::ShowCompletionMessage(const std::wstring& fileName) {
  ui::Synchronize([&] { TextAllProgress().SetCaption(L"Đã tải xong " + fileName + L" mới..."); });
}

void TMainAutoUpdate::ShowDownloadsStart(const std::wstring& counter) {
  ui::Synchronize([&] {
    textPhanTram1().SetTransparent(false);
    ProgressBar2().SetPosition(0);
    TextAllFile().SetTransparent(false);
    TextAllFile().SetCaption(counter);
  });
}

void TMainAutoUpdate::ShowFileDone(const std::wstring& counter, int i, int count, int failed) {
  ui::Synchronize([&] {
    TextAllFile().SetCaption(counter);
    const int percent = static_cast<int>(static_cast<double>(i) / count * 100);
    ProgressBar1().SetPosition(percent);
    textPhanTram2().SetTransparent(false);
    textPhanTram2().SetCaption(std::to_wstring(percent) + L"%");
    if (i != count) return;

    ProgressBar1().SetPosition(100);
    textPhanTram2().SetCaption(L"100%");
    ReadIniFileOnFinish();
    TextAllProgress().SetCaption(update::FinishedText(failed, startupVersion, finishVersion));
    TextAllFile().SetCaption(L"");
    TextAllFile().SetTransparent(true);
    TextNowProgress().SetCaption(L"");
    setStatusButtonImg(1);
  });
}

void TMainAutoUpdate::ShowUpToDate(int refused) {
  ui::Synchronize([&] {
    TextNowProgress().SetCaption(L"");
    TextNowProgress().SetTransparent(true);
    ProgressBar2().SetPosition(100);
    textPhanTram1().SetTransparent(false);
    textPhanTram1().SetCaption(L"100%");
    ReadIniFileOnFinish();
    TextAllProgress().SetCaption(update::UpToDateText(refused, finishVersion));
    TextAllFile().SetCaption(L"");
    TextAllFile().SetTransparent(true);
    ProgressBar1().SetPosition(100);
    textPhanTram2().SetTransparent(false);
    textPhanTram2().SetCaption(L"100%");
    setStatusButtonImg(1);
  });
}

void TMainAutoUpdate::ShowReleaseRefused() {
  ui::Synchronize([&] {
    TextNowProgress().SetCaption(L"");
    TextNowProgress().SetTransparent(true);
    setStatusButtonImg(1);
  });
}

void TMainAutoUpdate::ShowNotice(const std::wstring& text) {
  ui::Synchronize([&] { ui::MessageDlg(text, ui::DialogKind::kInformation, ui::kButtonOk); });
}

void TMainAutoUpdate::ShowError(const std::wstring& text) {
  ui::Synchronize([&] { ui::MessageDlg(text, ui::DialogKind::kError, ui::kButtonOk); });
}

bool TMainAutoUpdate::AskYesNo(const std::wstring& text) {
  ui::DialogResult answer = ui::DialogResult::kCancel;
  ui::Synchronize([&] {
    answer = ui::MessageDlg(text, ui::DialogKind::kConfirmation, ui::kButtonYes | ui::kButtonNo);
  });
  return answer == ui::DialogResult::kYes;
}

void TMainAutoUpdate::EndProcess() { ui::ShutdownApplication(); }
