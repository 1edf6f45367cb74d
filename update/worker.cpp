#include "update/worker.h"

#include <thread>
#include <utility>

namespace update {
namespace {

// Errors that escape a run end the worker silently; the buttons stay locked.
void RunDetached(std::function<void()> run) {
  std::thread([run = std::move(run)] {
    try {
      run();
    } catch (...) {
    }
  }).detach();
}

}  // namespace

void StartStartupWorker(std::function<void()> run) { RunDetached(std::move(run)); }

}  // namespace update

void TDownloadThread::Start(std::function<void()> run) {
  update::RunDetached(
      [run = std::move(run)]() mutable { TDownloadThread(std::move(run)).Execute(); });
}

void TDownloadThread::Execute() { run_(); }
