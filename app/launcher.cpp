#include "app/launcher.h"

#include <windows.h>

#include <string>

#include "update/names.h"
#include "update/single_instance.h"
#include "win/files.h"
#include "win/processes.h"

namespace app {
namespace {

template <class Attempt>
bool Retry(const LaunchPolicy& policy, Attempt attempt) {
  for (int i = 0; i < policy.attempts; ++i) {
    if (attempt()) return true;
    ::Sleep(policy.pauseMs);
  }
  return false;
}

}  // namespace

bool LaunchWorkingCopy(const LaunchPolicy& policy) {
  if (win::FileExists(update::kWorkingCopyName)) {
    bool deleted = Retry(policy, [] {
      ::SetFileAttributesW(update::kWorkingCopyName, FILE_ATTRIBUTE_NORMAL);
      return ::DeleteFileW(update::kWorkingCopyName) != FALSE;
    });
    if (!deleted) return false;
  }
  if (!Retry(policy, [] {
        return ::CopyFileW(update::kLauncherName, update::kWorkingCopyName, FALSE) != FALSE;
      }))
    return false;
  // The copy takes a read-only launcher's flag, and a roll-back copies the
  // working copy back over the launcher.
  win::ClearReadOnly(update::kWorkingCopyName);

  // The working copy takes the mutex as soon as it starts; if we still held it,
  // it would take us for a second running copy.
  update::ReleaseSingleInstance();

  // No arguments, so the working copy never sees the restart switch.
  if (!win::StartProcess({update::kWorkingCopyName})) return false;
  return true;
}

}  // namespace app
