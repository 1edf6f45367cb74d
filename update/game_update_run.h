// The game update run (worker thread): manifest, check, notice, closing the
// game, downloads, and the closing display.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "update/manifest_entry.h"
#include "update/release_record.h"
#include "update/run_display.h"
#include "update/run_support.h"

namespace update {

// The fixed pauses of the run, in milliseconds, so the window can be
// followed step by step.
struct GameRunPauses {
  DWORD beforeFetchMs = 200;
  DWORD afterFetchMs = 100;
  DWORD afterCheckMs = 50;
  DWORD afterNoticeMs = 100;
  DWORD afterClosingMs = 100;
  DWORD afterFileMs = 100;
};

class GameUpdateRun {
 public:
  // `manifestText` and `downloadList` receive the manifest as read and the
  // entries found out of date. `release`: in signed mode the accepted
  // release record, which names the manifest to take; nullptr in unsigned
  // mode. It and the display outlive the run.
  GameUpdateRun(std::wstring manifestUrl, std::wstring manifestName, const ReleaseRecord* release,
                RunDisplay& display, DownloadFile download, std::wstring& manifestText,
                std::vector<ManifestEntry>& downloadList, GameRunPauses pauses = {});

  // preferMd5: the re-update run, comparing digests wherever an entry has one.
  void Run(bool preferMd5);

  // In signed mode, what a downloaded game file must be before it replaces
  // anything: the file its signed entry describes. Nothing in unsigned mode.
  net::AcceptDownload SignedEntryCheck(const ManifestEntry& entry) const;

 private:
  const std::wstring manifestUrl_;
  const std::wstring manifestName_;
  const ReleaseRecord* release_;
  RunDisplay& display_;
  const DownloadFile download_;
  std::wstring& manifestText_;
  std::vector<ManifestEntry>& downloadList_;
  const GameRunPauses pauses_;
};

}  // namespace update
