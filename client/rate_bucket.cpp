#include "client/rate_bucket.h"

#include <algorithm>

namespace net {
namespace {

constexpr int64_t kMicros = 1000000;
constexpr int64_t kLeastSlice = 512;

}  // namespace

RateBucket::RateBucket(uint64_t bytesPerSecond)
    : rate_(static_cast<int64_t>(std::max<uint64_t>(bytesPerSecond, 1024))),
      slice_(std::max<int64_t>(rate_ / 100, kLeastSlice)),
      burst_(std::max<int64_t>(rate_ / 20, 2 * slice_)),
      credit_(burst_ * kMicros) {}

void RateBucket::Refill(int64_t nowMicros) {
  if (!started_) {
    started_ = true;
    last_ = nowMicros;
    return;
  }
  if (nowMicros <= last_) return;
  // Counted only up to the moment the bucket is full, which keeps the
  // product far below 2^63 after any idle time.
  const int64_t toFull = (burst_ * kMicros - credit_) / rate_ + 1;
  const int64_t elapsed = std::min(nowMicros - last_, toFull);
  last_ = nowMicros;
  credit_ = std::min(credit_ + elapsed * rate_, burst_ * kMicros);
}

RateBucket::Grant RateBucket::Book(int64_t nowMicros, size_t wanted) {
  Refill(nowMicros);
  Grant grant;
  grant.bytes = static_cast<size_t>(std::min<uint64_t>(wanted, static_cast<uint64_t>(slice_)));
  credit_ -= static_cast<int64_t>(grant.bytes) * kMicros;
  if (credit_ < 0) grant.waitMicros = (-credit_ + rate_ - 1) / rate_;
  return grant;
}

void RateBucket::GiveBack(size_t bytes) {
  credit_ = std::min(credit_ + static_cast<int64_t>(bytes) * kMicros, burst_ * kMicros);
}

}  // namespace net
