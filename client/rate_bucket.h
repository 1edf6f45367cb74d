// The pacing of a speed cap: a token bucket that refills continuously at the
// cap and holds only a small burst, so that reads come in small slices spread
// evenly in time (a game beside the download sees a steady line), never a
// second's worth at once. Pure: the clock comes in as microseconds of any
// steady clock; the caller waits and reads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace net {

class RateBucket {
 public:
  // `bytesPerSecond` at least 1024. The bucket starts full.
  explicit RateBucket(uint64_t bytesPerSecond);

  struct Grant {
    size_t bytes = 0;        // at most this many may be read,
    int64_t waitMicros = 0;  // once this long has passed
  };
  // Books up to `wanted` bytes (one slice at most) at `nowMicros`. Bookings
  // queue: each is due once the bytes booked before it have been paid for,
  // so readers sharing the bucket share the cap.
  Grant Book(int64_t nowMicros, size_t wanted);
  // Returns bytes that a booking took but its read did not use.
  void GiveBack(size_t bytes);

  size_t slice() const { return static_cast<size_t>(slice_); }
  int64_t burst() const { return burst_; }

 private:
  void Refill(int64_t nowMicros);

  int64_t rate_;   // bytes per second
  int64_t slice_;  // the most one booking takes: about 10 ms at the cap
  int64_t burst_;  // the most the bucket holds: about 50 ms at the cap
  // What may still be read, in bytes times a million (so a microsecond of
  // refill is exact); below zero while bookings wait.
  int64_t credit_;
  int64_t last_ = 0;  // the clock at the last refill
  bool started_ = false;
};

}  // namespace net
