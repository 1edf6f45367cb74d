// The updater replacing itself from the self-update folder, and putting the
// previous version back when the new one is unusable. Worker thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "update/release_record.h"
#include "update/run_display.h"
#include "update/run_support.h"

namespace update {

// One file the self-update downloads, in the order of the list.
struct SelfUpdateFile {
  std::wstring name;
  std::wstring url;        // folder URL + name, joined as they are
  std::wstring localPath;  // current directory + "\" + name
};

// The new launcher first, then the game client's settings file.
std::vector<SelfUpdateFile> SelfUpdateFiles(const std::wstring& folderUrl,
                                            const std::wstring& currentDir);

// Copies the running working copy back over the launcher, tells the user
// how that went and ends the process. Does nothing when the running file is
// the launcher itself.
void RollBackUpdater(RunDisplay& display);

// The pause after each downloaded file, in milliseconds.
struct SelfUpdatePauses {
  DWORD afterFileMs = 500;
};

class SelfUpdateRun {
 public:
  // `folderUrl`: the self-update folder, ending in "/". `release`: in
  // signed mode the accepted release record, which names the launcher and
  // config.ini to take; nullptr in unsigned mode. It and the display
  // outlive the run.
  SelfUpdateRun(std::wstring folderUrl, const ReleaseRecord* release, RunDisplay& display,
                DownloadFile download, SelfUpdatePauses pauses = {});

  // Replaces the launcher when the server publishes another digest and
  // restarts into it; true when the run goes on here. 0 skips it.
  bool Run(int enabled);

 private:
  const std::wstring folderUrl_;
  const ReleaseRecord* release_;
  RunDisplay& display_;
  const DownloadFile download_;
  const SelfUpdatePauses pauses_;
};

}  // namespace update
