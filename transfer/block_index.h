// The block index the publisher writes beside a large file: the file cut into
// blocks of one size, each with a weak rolling sum and a strong hash, so the
// updater can find blocks it already holds and fetch only the rest. Pure: no
// Win32, so the reader of these server bytes can be fuzzed natively.
//
// Layout, every integer little-endian:
//   "VBIX"  version u32 (1)  file size u64  block size u32      (20 bytes)
//   then per block, in file order: weak sum u32, strong hash 16 bytes
// The last block may be short; the block count follows from the two sizes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// The first bytes of the block's SHA-256: enough to tell blocks apart, half
// the index size of the whole digest.
using StrongHash = std::array<uint8_t, 16>;
// The strong hash of a block's bytes; the caller brings the hashing (the
// system's, on Windows), which keeps this code free of it.
using StrongHashOf = std::function<StrongHash(std::string_view block)>;

struct BlockSum {
  uint32_t weak = 0;
  StrongHash strong{};
  bool operator==(const BlockSum& other) const {
    return weak == other.weak && strong == other.strong;
  }
};

struct BlockIndex {
  uint64_t fileSize = 0;
  uint32_t blockSize = 0;
  std::vector<BlockSum> blocks;
};

inline constexpr uint32_t kMinBlockSize = 64 * 1024;
inline constexpr uint32_t kMaxBlockSize = 4 * 1024 * 1024;
inline constexpr size_t kBlockIndexHeaderSize = 20;
inline constexpr size_t kBlockIndexEntrySize = 20;

// The block size for a file: the smallest power of two from 64 KiB on that
// cuts it into at most 8192 blocks, and 4 MiB above that (a 4 GiB file gets
// 512 KiB blocks and a 160 KiB index).
uint32_t BlockSizeFor(uint64_t fileSize);

// How many blocks of `blockSize` (non-zero) cover `fileSize` bytes.
uint64_t BlockCount(uint64_t fileSize, uint32_t blockSize);

// The index of bytes held whole in memory, cut at `blockSize` (non-zero).
BlockIndex IndexOf(std::string_view content, uint32_t blockSize, const StrongHashOf& strongOf);

std::string WriteBlockIndex(const BlockIndex& index);

// The index the bytes hold: the magic, version 1, a power-of-two block size
// from 64 KiB to 4 MiB, and exactly the blocks the sizes call for with
// nothing after them; nullopt for anything else.
std::optional<BlockIndex> ReadBlockIndex(std::string_view bytes);

}  // namespace net
