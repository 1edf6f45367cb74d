// A run's display that records what it is told, in order, one line per
// call (the per-file progress aside), and ends its closing text as the
// window does. It brings files with the one transfer the window uses.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "transfer/download.h"
#include "transfer/download_connection.h"
#include "update/final_text.h"
#include "update/run_display.h"
#include "update/run_support.h"

namespace itest {

class RecordingDisplay final : public update::RunDisplay {
 public:
  // The version the window would read from the settings file at a run's
  // start and end; here it never changes.
  static constexpr int kVersion = 1;

  std::vector<std::wstring> calls;
  // The run's closing text under the bars; empty until a run ends.
  std::wstring finalText;

  update::DownloadFile Download() {
    return [this](std::wstring path, const std::wstring& url, int mode,
                  const net::AcceptDownload& accept, const net::DownloadOptions& options) {
      net::DownloadOptions kept = options;
      kept.connection = &connection_;
      return net::StartDownload(std::move(path), url, mode, progress_, *this, accept, kept);
    };
  }

  void ShowFileProgress(int, const std::optional<std::wstring>&) override {}
  void ShowMessage(const std::wstring& text) override { calls.push_back(L"message: " + text); }
  void ShowStatus(const std::wstring& text) override { calls.push_back(L"status: " + text); }
  void ShowCheckStart(const std::wstring& text) override { calls.push_back(L"check: " + text); }
  void ShowSelfDownloadStart(const std::wstring& text) override {
    calls.push_back(L"self: " + text);
  }
  void ShowCompletionMessage(const std::wstring& name) override {
    calls.push_back(L"completed: " + name);
  }
  void ShowDownloadsStart(const std::wstring& counter) override {
    calls.push_back(L"downloads: " + counter);
  }
  void ShowFileDone(const std::wstring& counter, int i, int count, int failed) override {
    calls.push_back(L"done: " + counter + L" " + std::to_wstring(i) + L"/" +
                    std::to_wstring(count) + L" failed " + std::to_wstring(failed));
    if (i == count) finalText = update::FinishedText(failed, kVersion, kVersion);
  }
  void ShowUpToDate(int refused) override {
    calls.push_back(L"up to date, refused " + std::to_wstring(refused));
    finalText = update::UpToDateText(refused, kVersion);
  }
  void ShowReleaseRefused() override { calls.push_back(L"release refused"); }
  void ShowNotice(const std::wstring& text) override { calls.push_back(L"notice: " + text); }
  void ShowError(const std::wstring& text) override { calls.push_back(L"error: " + text); }
  bool AskYesNo(const std::wstring& text) override {
    calls.push_back(L"ask: " + text);
    return false;
  }
  void EndProcess() override { calls.push_back(L"end"); }

 private:
  net::TransferProgress progress_;
  net::DownloadConnection connection_;
};

}  // namespace itest
