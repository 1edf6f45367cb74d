// The slowest a transfer may go: a server that drips a byte now and then
// never lets a receive time out, so the rate itself is bounded. Pure; the
// clock comes in as an argument.
#pragma once

#include <cstdint>

namespace net {

struct MinimumRate {
  uint32_t bytesPerSecond = 0;  // 0: no floor
  uint32_t windowMs = 0;        // how long the rate may stay below it
};

// Every download and the manifest's fetch: a link that carries less than
// 1 KiB/s for a minute is taken for broken.
constexpr MinimumRate kTransferFloor{1024, 60000};

// Follows one request's bytes. The rate is judged over stretches of at
// least `windowMs`, each from the end of the last one that kept the rate.
class RateFloor {
 public:
  RateFloor(MinimumRate rate, uint64_t nowMs) : rate_(rate), since_(nowMs) {}

  // `total`: the bytes received so far, at `nowMs`. False once a whole
  // stretch went below the rate.
  bool Keeps(uint64_t total, uint64_t nowMs);

 private:
  MinimumRate rate_;
  uint64_t since_;
  uint64_t bytesThen_ = 0;
};

}  // namespace net
