// The weak sum of a block that slides one byte in O(1): two 16-bit sums as
// rsync keeps them, the plain sum of the bytes (low half) and the sum of the
// running sums (high half). Cheap and weak: a match is a candidate only, which
// the strong hash confirms.
#pragma once

#include <cstdint>
#include <string_view>

namespace net {

class RollingSum {
 public:
  explicit RollingSum(std::string_view window);

  // The window moves one byte on: `out` leaves at its start, `in` joins at
  // its end; its length stays.
  void Roll(uint8_t out, uint8_t in) {
    a_ += in - out;
    b_ += a_ - length_ * out;
  }

  uint32_t Value() const { return (a_ & 0xFFFF) | (b_ << 16); }

 private:
  // Full 32-bit words wrapping freely: only their low 16 bits are read, and
  // those wrap alike.
  uint32_t a_ = 0;
  uint32_t b_ = 0;
  uint32_t length_ = 0;
};

}  // namespace net
