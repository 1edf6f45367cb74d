// The worker threads of an update run.
#pragma once

class TMainAutoUpdate;

// The re-update worker: the self-update, then the game update run with
// digests compared wherever an entry carries one. It frees itself when done;
// nobody joins it.
class TDownloadThread {
 public:
  static void Start();
  void Execute();
};

namespace update {

// The start-up worker: as above, but each entry's own check type decides.
void StartStartupWorker(TMainAutoUpdate* window);

}  // namespace update
