// Which byte ranges of a new file to fetch once the blocks the player already
// holds are known: runs of adjacent missing blocks become one range each, one
// range per request.
#pragma once

#include <cstdint>
#include <vector>

#include "http/byte_range.h"

namespace net {

// The ranges that cover the blocks of a `fileSize`-byte file cut at
// `blockSize` (non-zero) for which `have` is false or absent, in file order,
// the last block cut at the file's end. A non-zero `maxLength` splits a run
// on block boundaries into ranges of at most that length, yet never below
// one block: a range stays a whole number of blocks, each checked by itself.
std::vector<ByteRange> PlanRanges(uint64_t fileSize, uint32_t blockSize,
                                  const std::vector<bool>& have, uint64_t maxLength = 0);

}  // namespace net
