// The block index reader on any bytes: what it takes it takes whole, so
// writing the reading out again gives the very same bytes, and the blocks are
// exactly as many as the sizes call for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_support.h"
#include "transfer/block_index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto index = net::ReadBlockIndex(bytes);
  if (!index) return 0;
  fuzz::Check(index->blocks.size() == net::BlockCount(index->fileSize, index->blockSize),
              "the block count does not follow from the sizes");
  fuzz::Check(net::WriteBlockIndex(*index) == bytes, "a read index does not write back the same");
  return 0;
}
