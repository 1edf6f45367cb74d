/*
 * Converts block indexes between content, memory and bytes. IndexOf sums each block,
 * WriteBlockIndex lays the result out and ReadBlockIndex rebuilds it, refusing whatever does not
 * fit. BlockCount ties the file size to the number of entries, both when a block size is chosen
 * and when an index is read.
 */
#include "transfer/block_index.h"

#include "transfer/rolling_sum.h"

namespace net {

namespace {

constexpr char kMagic[4] = {'V', 'B', 'I', 'X'};
constexpr uint32_t kVersion = 1;
constexpr uint64_t kMostBlocksWanted = 8192;

void PutLittle(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint64_t GetLittle(std::string_view bytes, size_t at, int count) {
  uint64_t value = 0;
  // The uint8_t cast stops bytes from 0x80 up being sign-extended over the rest; callers check
  // first that at + count is in range.
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

bool IsAllowedBlockSize(uint64_t size) {
  return size >= kMinBlockSize && size <= kMaxBlockSize && (size & (size - 1)) == 0;
}

}  // namespace

uint32_t BlockSizeFor(uint64_t fileSize) {
  // 1 GiB makes 16384 blocks of 64 KiB, so the size doubles once, to 128 KiB, for 8192.
  uint32_t size = kMinBlockSize;
  while (size < kMaxBlockSize && BlockCount(fileSize, size) > kMostBlocksWanted) size *= 2;
  return size;
}

uint64_t BlockCount(uint64_t fileSize, uint32_t blockSize) {
  // The remainder adds the short last block without a sum that could wrap: 65537 bytes in blocks
  // of 65536 give 1 + 1.
  return fileSize / blockSize + (fileSize % blockSize != 0 ? 1 : 0);
}

BlockIndex IndexOf(std::string_view content, uint32_t blockSize, const StrongHashOf& strongOf) {
  BlockIndex index;
  index.fileSize = content.size();
  index.blockSize = blockSize;
  for (size_t at = 0; at < content.size(); at += blockSize) {
    const std::string_view block = content.substr(at, blockSize);
    index.blocks.push_back({RollingSum(block).Value(), strongOf(block)});
  }
  return index;
}

std::string WriteBlockIndex(const BlockIndex& index) {
  std::string out(kMagic, sizeof kMagic);
  PutLittle(out, kVersion, 4);
  PutLittle(out, index.fileSize, 8);
  PutLittle(out, index.blockSize, 4);
  for (const BlockSum& block : index.blocks) {
    PutLittle(out, block.weak, 4);
    out.append(reinterpret_cast<const char*>(block.strong.data()), block.strong.size());
  }
  return out;
}

std::optional<BlockIndex> ReadBlockIndex(std::string_view bytes) {
  if (bytes.size() < kBlockIndexHeaderSize || bytes.substr(0, 4) != std::string_view(kMagic, 4) ||
      GetLittle(bytes, 4, 4) != kVersion)
    return std::nullopt;
  BlockIndex index;
  index.fileSize = GetLittle(bytes, 8, 8);
  const uint64_t blockSize = GetLittle(bytes, 16, 4);
  // Must precede BlockCount, which would divide by a zero size.
  if (!IsAllowedBlockSize(blockSize)) return std::nullopt;
  index.blockSize = static_cast<uint32_t>(blockSize);
  // Compared by division: a huge file size must not wrap the product.
  const uint64_t count = BlockCount(index.fileSize, index.blockSize);
  const size_t body = bytes.size() - kBlockIndexHeaderSize;
  // Ties the count to bytes really present before the resize below, so a header claiming a huge
  // file cannot cause a huge allocation.
  if (body % kBlockIndexEntrySize != 0 || body / kBlockIndexEntrySize != count) return std::nullopt;
  index.blocks.resize(static_cast<size_t>(count));
  size_t at = kBlockIndexHeaderSize;
  for (BlockSum& block : index.blocks) {
    block.weak = static_cast<uint32_t>(GetLittle(bytes, at, 4));
    for (size_t i = 0; i < block.strong.size(); ++i)
      block.strong[i] = static_cast<uint8_t>(bytes[at + 4 + i]);
    at += kBlockIndexEntrySize;
  }
  return index;
}

}  // namespace net
