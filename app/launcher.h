// The launcher role: refresh the working copy and start it.
#pragma once

namespace app {

struct LaunchPolicy {
  int attempts = 100;      // per stage: delete, then copy
  unsigned pauseMs = 100;  // after each failed attempt
};

// Deletes the old working copy (clearing read-only and similar attributes),
// copies the launcher over it (never read-only, whatever the launcher's flag)
// and starts it without arguments. True when the working copy was started.
// Works in the current directory.
bool LaunchWorkingCopy(const LaunchPolicy& policy = {});

}  // namespace app
