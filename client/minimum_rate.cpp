#include "client/minimum_rate.h"

namespace net {

bool RateFloor::Keeps(uint64_t total, uint64_t nowMs) {
  if (rate_.bytesPerSecond == 0 || nowMs < since_ || nowMs - since_ < rate_.windowMs) return true;
  const uint64_t elapsedMs = nowMs - since_;
  // A stretch checked late (a receive may wait its whole time-out) still
  // needs the rate over all of it.
  if ((total - bytesThen_) * 1000 < uint64_t{rate_.bytesPerSecond} * elapsedMs) return false;
  since_ = nowMs;
  bytesThen_ = total;
  return true;
}

}  // namespace net
