#include "transfer/range_plan.h"

#include <algorithm>

#include "transfer/block_index.h"

namespace net {

std::vector<ByteRange> PlanRanges(uint64_t fileSize, uint32_t blockSize,
                                  const std::vector<bool>& have, uint64_t maxLength) {
  const uint64_t count = BlockCount(fileSize, blockSize);
  const uint64_t runLimit = maxLength == 0 ? count : std::max<uint64_t>(1, maxLength / blockSize);
  std::vector<ByteRange> ranges;
  uint64_t block = 0;
  while (block < count) {
    if (block < have.size() && have[block]) {
      ++block;
      continue;
    }
    const uint64_t first = block;
    while (block < count && block - first < runLimit && !(block < have.size() && have[block]))
      ++block;
    const uint64_t start = first * blockSize;
    ranges.push_back({start, std::min(block * blockSize, fileSize) - start});
  }
  return ranges;
}

}  // namespace net
