#include "update/update_runs.h"

#include <optional>

#include "update/game_update_run.h"
#include "update/release_check.h"
#include "update/self_update.h"

namespace update {
namespace {

// Unsigned mode needs no record: an empty one stands for "not asked".
std::optional<ReleaseRecord> TakeRelease(const RunSetup& setup, bool& refused) {
  refused = false;
  if (!setup.publisher.SignedMode()) return std::nullopt;
  std::optional<ReleaseRecord> release =
      AcceptReleaseForRun(setup.publisher, setup.manifestUrl, setup.manifestName, setup.display);
  refused = !release;
  return release;
}

const ReleaseRecord* Pointer(const std::optional<ReleaseRecord>& release) {
  return release ? &*release : nullptr;
}

bool SelfUpdate(const RunSetup& setup, int enabled, const ReleaseRecord* release) {
  return SelfUpdateRun(setup.selfUpdateFolderUrl, release, setup.display, setup.download)
      .Run(enabled);
}

void GameUpdate(const RunSetup& setup, bool preferMd5, const ReleaseRecord* release) {
  GameUpdateRun(setup.manifestUrl, setup.manifestName, release, setup.display, setup.download,
                setup.manifestText, setup.downloadList)
      .Run(preferMd5);
}

}  // namespace

void RunUpdate(const RunSetup& setup, bool forceMd5) {
  bool refused;
  const std::optional<ReleaseRecord> release = TakeRelease(setup, refused);
  if (refused) return;
  SelfUpdate(setup, 1, Pointer(release));
  GameUpdate(setup, forceMd5, Pointer(release));
}

bool UpdateSelf(const RunSetup& setup, int enabled) {
  if (enabled == 0) return SelfUpdate(setup, enabled, nullptr);
  bool refused;
  const std::optional<ReleaseRecord> release = TakeRelease(setup, refused);
  return refused || SelfUpdate(setup, enabled, Pointer(release));
}

void UpdateGame(const RunSetup& setup, bool preferMd5) {
  bool refused;
  const std::optional<ReleaseRecord> release = TakeRelease(setup, refused);
  if (!refused) GameUpdate(setup, preferMd5, Pointer(release));
}

}  // namespace update
