// Sends a file that is being written to the disk in steps while more of it
// is still arriving, so that the flush that must come before the file is
// used finds little left to write. Errors are left to that flush.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace net {

class BackgroundFlush {
 public:
  // `file` must stay open until this is destroyed.
  explicit BackgroundFlush(HANDLE file, int64_t step = int64_t{32} << 20)
      : file_(file), step_(step), next_(step) {}
  ~BackgroundFlush();  // waits for a flush under way
  BackgroundFlush(const BackgroundFlush&) = delete;
  BackgroundFlush& operator=(const BackgroundFlush&) = delete;

  // The file now holds `total` bytes. Each `step` bytes wakes a flush on a
  // thread of its own, made at the first step: a small file never makes it.
  void Written(int64_t total);

  // Flushes done so far.
  int64_t flushes() const;

 private:
  void Run();

  HANDLE file_;
  int64_t step_;
  int64_t next_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool due_ = false;
  bool stop_ = false;
  int64_t flushes_ = 0;
  std::thread thread_;
};

}  // namespace net
