#include "client/speed_cap.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

#include "client/rate_bucket.h"

namespace net {
namespace {

struct ProcessCap {
  std::atomic<bool> on{false};  // read without the lock: no cap costs nothing
  std::mutex mutex;
  std::optional<RateBucket> bucket;
};

ProcessCap& Cap() {
  static ProcessCap cap;
  return cap;
}

int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void SetSpeedCap(uint32_t kibPerSecond) {
  ProcessCap& cap = Cap();
  std::lock_guard<std::mutex> lock(cap.mutex);
  if (kibPerSecond == 0)
    cap.bucket.reset();
  else
    cap.bucket.emplace(uint64_t{kibPerSecond} * 1024);
  cap.on = kibPerSecond != 0;
}

CappedReceive::CappedReceive(size_t wanted) : size_(wanted) {
  ProcessCap& cap = Cap();
  if (!cap.on || wanted == 0) return;
  RateBucket::Grant grant;
  {
    std::lock_guard<std::mutex> lock(cap.mutex);
    if (!cap.bucket) return;
    grant = cap.bucket->Book(NowMicros(), wanted);
  }
  size_ = grant.bytes;
  booked_ = true;
  if (grant.waitMicros > 0) ::Sleep(static_cast<DWORD>((grant.waitMicros + 999) / 1000));
}

CappedReceive::~CappedReceive() {
  if (!booked_ || received_ == size_) return;
  ProcessCap& cap = Cap();
  std::lock_guard<std::mutex> lock(cap.mutex);
  if (cap.bucket) cap.bucket->GiveBack(size_ - received_);
}

}  // namespace net
