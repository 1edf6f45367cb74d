#include "app/launcher.h"

#include <windows.h>

#include <string>

#include "app/names.h"
#include "app/single_instance.h"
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
  if (win::FileExists(kWorkingCopyName)) {
    bool deleted = Retry(policy, [] {
      ::SetFileAttributesW(kWorkingCopyName, FILE_ATTRIBUTE_NORMAL);
      return ::DeleteFileW(kWorkingCopyName) != FALSE;
    });
    if (!deleted) return false;
  }
  if (!Retry(policy, [] { return ::CopyFileW(kLauncherName, kWorkingCopyName, FALSE) != FALSE; }))
    return false;
  // The copy takes a read-only launcher's flag, and a roll-back copies the
  // working copy back over the launcher.
  win::ClearReadOnly(kWorkingCopyName);

  // The working copy takes the mutex as soon as it starts; if we still held it,
  // it would take us for a second running copy.
  ReleaseSingleInstance();

  // No arguments, so the working copy never sees the restart switch.
  if (!win::StartProcess({kWorkingCopyName})) return false;
  return true;
}

}  // namespace app
