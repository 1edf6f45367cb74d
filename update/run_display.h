// What an update run shows, in the run's words. The runs call it from their
// worker thread; an implementation hands each call to the UI thread and
// returns once it has been shown, so the window follows the run step by step.
#pragma once

#include <string>

#include "transfer/download.h"

namespace update {

class RunDisplay : public net::DownloadDisplay {
 public:
  // The status line above the per-file bar, as it is.
  virtual void ShowStatus(const std::wstring& text) = 0;
  // The status line, made visible: the check of the installed files begins.
  virtual void ShowCheckStart(const std::wstring& text) = 0;
  // The status line and the per-file percentage: the updater's own files
  // are coming.
  virtual void ShowSelfDownloadStart(const std::wstring& text) = 0;
  // "Đã tải xong <file> mới..." on the overall line.
  virtual void ShowCompletionMessage(const std::wstring& fileName) = 0;
  // The game files are coming: per-file bar at 0, the counter line shown.
  virtual void ShowDownloadsStart(const std::wstring& counter) = 0;
  // File `i` of `count` is done; after the last one the run's final text
  // (incomplete when `failed` files were not brought) and the buttons
  // unlocked.
  virtual void ShowFileDone(const std::wstring& counter, int i, int count, int failed) = 0;
  // Nothing downloaded: the final text, incomplete when `refused` entries
  // were never fetched, and the buttons unlocked.
  virtual void ShowUpToDate(int refused) = 0;
  // Signed mode refused the release the server publishes (its message
  // shown already): nothing of it is taken, the buttons are unlocked so the
  // game as installed can still be started.
  virtual void ShowReleaseRefused() = 0;

  // Modal boxes, returning once the user has closed them.
  virtual void ShowNotice(const std::wstring& text) = 0;  // information, OK
  virtual void ShowError(const std::wstring& text) = 0;   // error, OK
  virtual bool AskYesNo(const std::wstring& text) = 0;    // true on Yes

  // Ends the process (the updater restarts or gives up); returns only where
  // there is no process to end, as in tests.
  virtual void EndProcess() = 0;

 protected:
  ~RunDisplay() = default;
};

}  // namespace update
