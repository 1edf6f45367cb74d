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
  std::thread([run = std::move(run)]() mutable {
    try {
      TDownloadThread(std::move(run)).Execute();
    } catch (...) {
    }
  }).detach();
}

void TDownloadThread::Execute() { run_(); }
