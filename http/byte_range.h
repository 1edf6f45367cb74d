// One span of a file's bytes, as a Range request asks for it.
#pragma once

#include <cstdint>

namespace net {

struct ByteRange {
  uint64_t offset = 0;
  uint64_t length = 0;
  bool operator==(const ByteRange& other) const {
    return offset == other.offset && length == other.length;
  }
};

}  // namespace net
