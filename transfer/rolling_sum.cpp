#include "transfer/rolling_sum.h"

namespace net {

RollingSum::RollingSum(std::string_view window) : length_(static_cast<uint32_t>(window.size())) {
  for (char c : window) {
    a_ += static_cast<uint8_t>(c);
    b_ += a_;
  }
}

}  // namespace net
