// Finds, in the player's old file read front to back in chunks of any size,
// every block of a new file's index that it already holds, wherever it sits:
// a window slides one byte at a time, so data that moved by inserts or
// deletions still counts. Memory stays at two blocks plus a table of the
// index, whatever the old file's size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/block_index.h"
#include "transfer/rolling_sum.h"

namespace net {

class BlockMatcher {
 public:
  // `index` must outlive the matcher (its block size non-zero).
  BlockMatcher(const BlockIndex& index, StrongHashOf strongOf);

  // A block the caller holds already: it is not looked for.
  void Skip(size_t block);

  // The old file's next bytes.
  void Feed(std::string_view chunk);
  // The old file has ended: a short last block is looked for at its end.
  void Finish();

  // Per block of the index, where in the old file its bytes are found (the
  // first place seen), or nullopt.
  const std::vector<std::optional<uint64_t>>& Found() const { return found_; }
  // Every block is found: reading further changes nothing.
  bool Complete() const { return missing_ == 0; }

 private:
  void Scan(size_t from);
  void LookAt(size_t start);

  const BlockIndex& index_;
  StrongHashOf strongOf_;
  // Whole blocks by weak sum, sorted, for an equal-range lookup.
  std::vector<std::pair<uint32_t, size_t>> byWeak_;
  // One bit per hashed weak sum: most windows stop at this test.
  std::vector<uint64_t> maybe_;
  std::vector<std::optional<uint64_t>> found_;
  std::vector<bool> skipped_;
  size_t missing_ = 0;
  // The window is the last blockSize bytes of `buffer_` up to `end_`; the
  // buffer holds two blocks so it moves back only once per block.
  std::string buffer_;
  size_t end_ = 0;
  uint64_t seen_ = 0;
  std::optional<RollingSum> sum_;
};

}  // namespace net
