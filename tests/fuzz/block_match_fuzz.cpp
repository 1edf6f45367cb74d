// The matcher and the range planner on any new and old file, with blocks of
// 1 to 16 bytes and a strong hash that is the block itself, so nothing but
// the sliding sums can go wrong: a whole block is found exactly where it
// first stands in the old file, the short last block exactly when the old
// file ends with it, however the old file is cut into chunks; and the ranges
// cover the missing blocks' bytes and nothing else.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "transfer/block_index.h"
#include "transfer/block_match.h"
#include "transfer/range_plan.h"

namespace {

net::StrongHash Itself(std::string_view block) {
  net::StrongHash strong{};
  std::copy(block.begin(), block.end(), strong.begin());
  return strong;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const uint32_t blockSize = 1 + data[0] % 16;
  const std::size_t chunk = 1 + data[1] % 32;
  const uint64_t maxLength = data[2] % 40;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 4, size - 4);
  const std::string file(rest.substr(0, std::min<std::size_t>(data[3], rest.size())));
  const std::string old(rest.substr(file.size()));

  const net::BlockIndex index = net::IndexOf(file, blockSize, Itself);
  net::BlockMatcher matcher(index, Itself);
  for (std::size_t at = 0; at < old.size(); at += chunk) matcher.Feed(old.substr(at, chunk));
  matcher.Finish();
  const auto& found = matcher.Found();
  fuzz::Check(found.size() == index.blocks.size(), "one answer per block");

  std::vector<bool> have;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const std::string block = file.substr(i * blockSize, blockSize);
    if (block.size() == blockSize) {
      const std::size_t first = old.find(block);
      fuzz::Check(found[i] == (first == std::string::npos ? std::optional<uint64_t>()
                                                          : std::optional<uint64_t>(first)),
                  "a whole block is not found where it first stands");
    } else {
      const bool ends = old.size() >= block.size() &&
                        old.compare(old.size() - block.size(), block.size(), block) == 0;
      fuzz::Check(found[i] == (ends ? std::optional<uint64_t>(old.size() - block.size())
                                    : std::optional<uint64_t>()),
                  "the short last block is not found exactly at the old file's end");
    }
    have.push_back(found[i].has_value());
  }
  fuzz::Check(matcher.Complete() == std::all_of(have.begin(), have.end(), [](bool b) { return b; }),
              "complete is not every block found");

  const uint64_t longest = maxLength == 0 ? file.size() : std::max<uint64_t>(maxLength, blockSize);
  std::vector<bool> covered(file.size(), false);
  uint64_t end = 0;
  for (const net::ByteRange& range : net::PlanRanges(file.size(), blockSize, have, maxLength)) {
    fuzz::Check(range.length > 0 && range.length <= longest, "a range is empty or too long");
    fuzz::Check(range.offset >= end && range.offset % blockSize == 0 &&
                    range.offset + range.length <= file.size(),
                "ranges overlap, go backwards, leave block starts or pass the end");
    end = range.offset + range.length;
    for (uint64_t b = range.offset; b < end; ++b) covered[b] = true;
  }
  for (std::size_t b = 0; b < file.size(); ++b)
    fuzz::Check(covered[b] == !have[b / blockSize],
                "ranges miss a missing byte or fetch a held one");
  return 0;
}
