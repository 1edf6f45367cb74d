/*
 * Finds where the blocks of an indexed file occur, at any byte offset, in a stream fed in chunks
 * of any size. Feed slides a one-block window along the stream and tests it cheapest first:
 * bitmap, sorted weak sums, strong hash. Finish belongs after the last Feed, as it seeks a short
 * last block in the final bytes.
 */
#include "update/block_match.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace update {

namespace {

constexpr int kFilterBits = 20;

size_t FilterSlot(uint32_t weak) { return (weak * 0x9E3779B1u) >> (32 - kFilterBits); }

}  // namespace

BlockMatcher::BlockMatcher(const BlockIndex& index, StrongHashOf strongOf)
    : index_(index),
      strongOf_(std::move(strongOf)),
      maybe_((size_t{1} << kFilterBits) / 64),
      found_(index.blocks.size()),
      missing_(index.blocks.size()),
      buffer_(2 * size_t{index.blockSize}, '\0') {
  // A short last block has another length than the window: it is looked for
  // at the end only, so it stays out of the table.
  const size_t whole = index.fileSize / index.blockSize;
  for (size_t i = 0; i < whole && i < index.blocks.size(); ++i) {
    byWeak_.emplace_back(index.blocks[i].weak, i);
    const size_t slot = FilterSlot(index.blocks[i].weak);
    // A clear bit rules a weak sum out; a set bit may come from another sum in the same slot, so
    // LookAt still has to check.
    maybe_[slot / 64] |= uint64_t{1} << (slot % 64);
  }
  std::sort(byWeak_.begin(), byWeak_.end());
}

void BlockMatcher::Feed(std::string_view chunk) {
  const size_t block = index_.blockSize;
  for (char c : chunk) {
    if (end_ == buffer_.size()) {
      // With 4-byte blocks the full 8-byte buffer moves its last 4 bytes to the front and the next
      // byte lands at index 4. The byte leaving the window is then at index 0, where Roll reads
      // it.
      std::memmove(&buffer_[0], &buffer_[end_ - block], block);
      end_ = block;
    }
    buffer_[end_++] = c;
    ++seen_;
    if (seen_ < block) continue;
    const std::string_view window(&buffer_[end_ - block], block);
    if (!sum_)
      sum_.emplace(window);
    else
      sum_->Roll(static_cast<uint8_t>(buffer_[end_ - block - 1]), static_cast<uint8_t>(c));
    if (missing_ == 0) continue;
    const size_t slot = FilterSlot(sum_->Value());
    if (maybe_[slot / 64] & (uint64_t{1} << (slot % 64))) LookAt(window, seen_ - block);
  }
}

void BlockMatcher::LookAt(std::string_view window, uint64_t offset) {
  const uint32_t weak = sum_->Value();
  auto [first, last] =
      std::equal_range(byWeak_.begin(), byWeak_.end(), std::make_pair(weak, size_t{0}),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
  std::optional<StrongHash> strong;
  for (auto it = first; it != last; ++it) {
    if (found_[it->second]) continue;
    // Hashed at most once per window, and only while a block with this weak sum is unfound.
    // Identical blocks all receive this offset.
    if (!strong) strong = strongOf_(window);
    if (index_.blocks[it->second].strong == *strong) {
      found_[it->second] = offset;
      --missing_;
    }
  }
}

void BlockMatcher::Finish() {
  // For fileSize 10 and blockSize 4, the index must hold 3 blocks and tail is 2; after 9 bytes
  // fed, a match is recorded at offset 7.
  const size_t tail = index_.fileSize % index_.blockSize;
  const uint64_t whole = index_.fileSize / index_.blockSize;
  if (tail == 0 || index_.blocks.size() != whole + 1 || found_.back() || seen_ < tail) return;
  const std::string_view window(&buffer_[end_ - tail], tail);
  const BlockSum& last = index_.blocks.back();
  if (RollingSum(window).Value() == last.weak && strongOf_(window) == last.strong) {
    found_.back() = seen_ - tail;
    --missing_;
  }
}

}  // namespace update
