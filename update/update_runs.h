// The window's three ways to run an update, decided here so the window only
// forwards: the self-update, the game update run, or both in turn. In
// signed mode each first takes the release record the server publishes now
// and runs nothing without it. Worker thread.
#pragma once

#include <string>
#include <vector>

#include "update/manifest_entry.h"
#include "update/publisher.h"
#include "update/run_display.h"
#include "update/run_support.h"

namespace update {

// What the runs read from the window and its settings.
struct RunSetup {
  const Publisher& publisher;
  RunDisplay& display;
  DownloadFile download;
  std::wstring selfUpdateFolderUrl;  // ends in "/"
  std::wstring manifestUrl;          // Server + JsonFile
  std::wstring manifestName;         // JsonFile, also the release's channel
  std::wstring& manifestText;
  std::vector<ManifestEntry>& downloadList;
};

// The self-update, then the game update run; in signed mode on one record.
void RunUpdate(const RunSetup& setup, bool forceMd5);
// The self-update alone; true when the run goes on here (see SelfUpdateRun).
bool UpdateSelf(const RunSetup& setup, int enabled);
// The game update run alone.
void UpdateGame(const RunSetup& setup, bool preferMd5);

}  // namespace update
