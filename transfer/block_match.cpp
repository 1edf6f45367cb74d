#include "transfer/block_match.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace net {

namespace {

// Two bits per weak sum in a table of 2^20: with 8192 blocks one window in
// about 4000 passes, against one in 130 with one bit, and a window that
// passes costs a search of the sorted sums.
constexpr int kFilterBits = 20;

size_t FilterSlot(uint32_t weak) { return (weak * 0x9E3779B1u) >> (32 - kFilterBits); }
size_t SecondSlot(uint32_t weak) { return (weak * 0x85EBCA6Bu) >> (32 - kFilterBits); }

bool Has(const uint64_t* filter, size_t slot) {
  return filter[slot / 64] & (uint64_t{1} << (slot % 64));
}
void Put(std::vector<uint64_t>& filter, size_t slot) {
  filter[slot / 64] |= uint64_t{1} << (slot % 64);
}

}  // namespace

BlockMatcher::BlockMatcher(const BlockIndex& index, StrongHashOf strongOf)
    : index_(index),
      strongOf_(std::move(strongOf)),
      maybe_((size_t{1} << kFilterBits) / 64),
      found_(index.blocks.size()),
      skipped_(index.blocks.size()),
      missing_(index.blocks.size()),
      buffer_(2 * size_t{index.blockSize}, '\0') {
  // A short last block has another length than the window: it is looked for
  // at the end only, so it stays out of the table.
  const size_t whole = index.fileSize / index.blockSize;
  for (size_t i = 0; i < whole && i < index.blocks.size(); ++i) {
    byWeak_.emplace_back(index.blocks[i].weak, i);
    Put(maybe_, FilterSlot(index.blocks[i].weak));
    Put(maybe_, SecondSlot(index.blocks[i].weak));
  }
  std::sort(byWeak_.begin(), byWeak_.end());
}

void BlockMatcher::Skip(size_t block) {
  if (block >= found_.size() || found_[block] || skipped_[block]) return;
  skipped_[block] = true;
  --missing_;
}

void BlockMatcher::Feed(std::string_view chunk) {
  const size_t block = index_.blockSize;
  while (!chunk.empty()) {
    if (missing_ == 0) {
      // Nothing is left to find, the short last block included.
      seen_ += chunk.size();
      return;
    }
    if (end_ == buffer_.size()) {
      std::memmove(&buffer_[0], &buffer_[end_ - block], block);
      end_ = block;
    }
    const size_t take = std::min(chunk.size(), buffer_.size() - end_);
    std::memcpy(&buffer_[end_], chunk.data(), take);
    chunk.remove_prefix(take);
    size_t from = end_;
    end_ += take;
    seen_ += take;
    if (seen_ < block) continue;
    if (!sum_) {
      // The first whole window: summed once, then rolled.
      from = end_ - static_cast<size_t>(seen_ - block);
      sum_.emplace(std::string_view(&buffer_[from - block], block));
      LookAt(from - block);
    }
    Scan(from);
  }
}

void BlockMatcher::Scan(size_t from) {
  // The hot loop: the sum in a local and most windows turned away by two bits.
  const size_t block = index_.blockSize;
  const auto* bytes = reinterpret_cast<const uint8_t*>(buffer_.data());
  const uint64_t* filter = maybe_.data();
  RollingSum sum = *sum_;
  for (size_t at = from; at < end_; ++at) {
    sum.Roll(bytes[at - block], bytes[at]);
    const uint32_t weak = sum.Value();
    if (Has(filter, FilterSlot(weak)) && Has(filter, SecondSlot(weak))) {
      *sum_ = sum;
      LookAt(at + 1 - block);
    }
  }
  *sum_ = sum;
}

// The window that starts at `start` in the buffer.
void BlockMatcher::LookAt(size_t start) {
  if (missing_ == 0) return;
  const std::string_view window(&buffer_[start], index_.blockSize);
  const uint64_t offset = seen_ - (end_ - start);
  const uint32_t weak = sum_->Value();
  auto [first, last] =
      std::equal_range(byWeak_.begin(), byWeak_.end(), std::make_pair(weak, size_t{0}),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
  std::optional<StrongHash> strong;
  for (auto it = first; it != last; ++it) {
    if (found_[it->second] || skipped_[it->second]) continue;
    if (!strong) strong = strongOf_(window);
    if (index_.blocks[it->second].strong == *strong) {
      found_[it->second] = offset;
      --missing_;
    }
  }
}

void BlockMatcher::Finish() {
  const size_t tail = index_.fileSize % index_.blockSize;
  const uint64_t whole = index_.fileSize / index_.blockSize;
  if (tail == 0 || index_.blocks.size() != whole + 1 || found_.back() || skipped_.back() ||
      seen_ < tail)
    return;
  const std::string_view window(&buffer_[end_ - tail], tail);
  const BlockSum& last = index_.blocks.back();
  if (RollingSum(window).Value() == last.weak && strongOf_(window) == last.strong) {
    found_.back() = seen_ - tail;
    --missing_;
  }
}

}  // namespace net
