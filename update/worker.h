// The worker threads of an update run.
#pragma once

#include <functional>
#include <utility>

// The re-update worker: the self-update, then the game update run with
// digests compared wherever an entry carries one. It frees itself when done;
// nobody joins it.
class TDownloadThread {
 public:
  explicit TDownloadThread(std::function<void()> run) : run_(std::move(run)) {}
  static void Start(std::function<void()> run);
  void Execute();

 private:
  std::function<void()> run_;
};

namespace update {

// The start-up worker: as above, but each entry's own check type decides.
void StartStartupWorker(std::function<void()> run);

}  // namespace update
