// The named mutex that keeps one copy of the updater running.
// The handle is process-wide: taken once by the entry, closed by the
// shutdown or before this process starts another copy of the updater.
#pragma once

namespace update {

enum class InstanceState {
  kFirst,           // we own the mutex now
  kAlreadyRunning,  // another copy holds it; nothing was kept
  kUnguarded,       // the mutex could not be created; run on without it
};

InstanceState TakeSingleInstance();

// Closes our handle so that a copy we start next does not see itself as the
// second one. Safe to call more than once and from any thread.
void ReleaseSingleInstance();

}  // namespace update
