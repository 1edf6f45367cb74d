/*
 * Written turns a growing byte count into flush requests and a single worker thread in Run carries
 * them out; due_ and stop_ pass between them under the mutex.
 */
#include "transfer/background_flush.h"

#include <limits>
#include <system_error>

namespace net {

BackgroundFlush::~BackgroundFlush() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void BackgroundFlush::Written(int64_t total) {
  if (total < next_) return;
  // next_ is used without the lock, so Written needs one calling thread at a time. At a 32 MiB
  // step, 70 MiB gives 70 - 6 + 32 = 96.
  next_ = total - total % step_ + step_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    due_ = true;  // while one is under way: one more after it
  }
  if (thread_.joinable()) {
    wake_.notify_one();
    return;
  }
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    next_ = std::numeric_limits<int64_t>::max();  // the final flush does it all
  }
}

int64_t BackgroundFlush::flushes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return flushes_;
}

void BackgroundFlush::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return due_ || stop_; });
    if (stop_) return;
    due_ = false;
    // Released so that Written and flushes() need not wait for the disk.
    lock.unlock();
    ::FlushFileBuffers(file_);
    lock.lock();
    ++flushes_;
  }
}

}  // namespace net
