// The process's speed cap: every receive of every connection, on any thread,
// takes its bytes from one RateBucket (client/rate_bucket.h), so the player's
// cap holds for the process as a whole. Without a cap a receive is as it
// would be without this file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace net {

// KiB per second; 0 (the start) for none. Any thread; meant to be set before
// the transfers it should pace begin.
void SetSpeedCap(uint32_t kibPerSecond);

// One receive under the cap: made right before it, it waits until the
// receive's slice is due. Then at most size() bytes may be received; what
// the receive did not take is given back when this ends.
class CappedReceive {
 public:
  explicit CappedReceive(size_t wanted);
  ~CappedReceive();
  CappedReceive(const CappedReceive&) = delete;
  CappedReceive& operator=(const CappedReceive&) = delete;

  size_t size() const { return size_; }
  void Received(size_t bytes) { received_ = bytes < size_ ? bytes : size_; }

 private:
  size_t size_;
  size_t received_ = 0;
  bool booked_ = false;
};

}  // namespace net
