// The pure parts of block transfer: the block index as the publisher writes
// it, the rolling sum, the matcher over an old file and the range planner.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "transfer/block_index.h"
#include "transfer/block_match.h"
#include "transfer/range_plan.h"
#include "transfer/rolling_sum.h"
#include "win/cng.h"

namespace {

using net::BlockIndex;
using net::ByteRange;
using net::StrongHash;

StrongHash Strong(std::string_view block) {
  const auto digest = win::Sha256Of(block);
  EXPECT_TRUE(digest);
  StrongHash strong{};
  if (digest) std::copy_n(digest->begin(), strong.size(), strong.begin());
  return strong;
}

std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) hex += {kDigits[c >> 4], kDigits[c & 15]};
  return hex;
}

TEST(BlockIndex, BlockSizeKeepsTheIndexSmall) {
  const uint64_t kMiB = 1024 * 1024;
  const struct {
    uint64_t fileSize;
    uint32_t blockSize;
  } cases[] = {
      {0, 64 * 1024},
      {4 * kMiB, 64 * 1024},
      {512 * kMiB, 64 * 1024},  // 8192 blocks
      {512 * kMiB + 1, 128 * 1024},
      {4096 * kMiB, 512 * 1024},
      {32768 * kMiB, 4 * kMiB},
      {uint64_t{1} << 40, 4 * kMiB},  // past 8192 blocks of the largest size
  };
  for (const auto& c : cases) EXPECT_EQ(net::BlockSizeFor(c.fileSize), c.blockSize) << c.fileSize;
}

TEST(BlockIndex, WritesItsLayoutAndReadsItBack) {
  BlockIndex index;
  index.fileSize = 0x10005;
  index.blockSize = 0x10000;
  index.blocks = {{0x04030201, {}}, {0xA0B0C0D0, {}}};
  index.blocks[1].strong.fill(0xEE);
  const std::string written = net::WriteBlockIndex(index);
  EXPECT_EQ(Hex(written),
            "56424958"
            "01000000"
            "0500010000000000"
            "00000100"
            "01020304"
            "00000000000000000000000000000000"
            "d0c0b0a0"
            "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee");
  const auto read = net::ReadBlockIndex(written);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->fileSize, index.fileSize);
  EXPECT_EQ(read->blockSize, index.blockSize);
  EXPECT_EQ(read->blocks, index.blocks);

  const std::string content = RandomBytes(3 * 65536 + 100, 7);
  const BlockIndex built = net::IndexOf(content, 65536, Strong);
  ASSERT_EQ(built.blocks.size(), 4u);
  EXPECT_EQ(built.blocks[3].strong, Strong(content.substr(3 * 65536)));
  const auto again = net::ReadBlockIndex(net::WriteBlockIndex(built));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->blocks, built.blocks);
  EXPECT_EQ(again->fileSize, content.size());

  const auto empty = net::ReadBlockIndex(net::WriteBlockIndex({0, 65536, {}}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->blocks.empty());
}

// The publisher's kit (tools/publisher/block_index.py) writes the same bytes for the
// same content: its test holds the same digest.
TEST(BlockIndex, WritesWhatThePublishersKitWrites) {
  std::string content(300 * 1024, '\0');
  for (size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>((i * 7 + i / 65536) % 251);
  const std::string written =
      net::WriteBlockIndex(net::IndexOf(content, net::BlockSizeFor(content.size()), Strong));
  const auto digest = win::Sha256Of(written);
  ASSERT_TRUE(digest);
  EXPECT_EQ(Hex(std::string(digest->begin(), digest->end())),
            "2a756ff80f6b13cf27fa07f10fdfd933f2966172c0193e6d7ed6db307e23b0bf");
}

TEST(BlockIndex, ReaderRefusesAnythingMalformed) {
  BlockIndex index;
  index.fileSize = 65536 + 1;
  index.blockSize = 65536;
  index.blocks.resize(2);
  const std::string good = net::WriteBlockIndex(index);
  ASSERT_TRUE(net::ReadBlockIndex(good));
  auto with = [&](size_t at, const std::string& bytes) {
    std::string changed = good;
    changed.replace(at, bytes.size(), bytes);
    return changed;
  };
  const std::string cases[] = {
      "",
      good.substr(0, 19),
      with(0, "VBIY"),
      with(4, std::string("\x02\0\0\0", 4)),
      with(16, std::string("\xFF\xFF\0\0", 4)),         // 65535: no power of two
      with(16, std::string("\0\x80\0\0", 4)),           // 32 KiB: too small
      with(16, std::string("\0\0\x80\0", 4)),           // 8 MiB: too large
      with(16, std::string("\0\0\x03\0", 4)),           // 192 KiB
      with(8, std::string("\x01\0\x02\0\0\0\0\0", 8)),  // three blocks called for
      with(8, std::string("\0\0\x01\0\0\0\0\0", 8)),    // one block called for
      with(8, std::string(8, '\xFF')),                  // a count no index can hold
      good.substr(0, good.size() - 1),
      good + '\0',
      good + std::string(20, '\0'),
  };
  for (const std::string& bytes : cases) EXPECT_FALSE(net::ReadBlockIndex(bytes)) << Hex(bytes);
}

TEST(RollingSum, RollingMatchesAFreshSumAtEveryOffset) {
  EXPECT_EQ(net::RollingSum("abc").Value(), 0x024A0126u);  // a 294, b 3*97+2*98+99
  const std::string bytes = RandomBytes(3000, 11) + std::string(300, '\xFF');
  for (size_t length : {1, 4, 16, 1000}) {
    net::RollingSum sum(std::string_view(bytes).substr(0, length));
    for (size_t at = 1; at + length <= bytes.size(); ++at) {
      sum.Roll(static_cast<uint8_t>(bytes[at - 1]), static_cast<uint8_t>(bytes[at + length - 1]));
      ASSERT_EQ(sum.Value(), net::RollingSum(bytes.substr(at, length)).Value())
          << length << " at " << at;
    }
  }
}

// The matcher's answer for `old`, fed in chunks of `chunk` bytes.
std::vector<int64_t> Match(const BlockIndex& index, const std::string& old, size_t chunk,
                           bool* complete = nullptr) {
  net::BlockMatcher matcher(index, Strong);
  for (size_t at = 0; at < old.size(); at += chunk) matcher.Feed(old.substr(at, chunk));
  matcher.Finish();
  if (complete) *complete = matcher.Complete();
  std::vector<int64_t> found;
  for (const auto& offset : matcher.Found()) found.push_back(offset ? int64_t(*offset) : -1);
  return found;
}

TEST(BlockMatcher, FindsEveryHeldBlockWhereverItMoved) {
  const std::string file = RandomBytes(5 * 16 + 5, 3);  // five blocks of 16, a tail of 5
  const auto block = [&](size_t i) { return file.substr(i * 16, 16); };
  const BlockIndex index = net::IndexOf(file, 16, Strong);
  const struct {
    const char* name;
    std::string old;
    std::vector<int64_t> found;
  } cases[] = {
      {"same file", file, {0, 16, 32, 48, 64, 80}},
      {"bytes inserted in front", "xyz" + file, {3, 19, 35, 51, 67, 83}},
      {"a block cut out", file.substr(0, 32) + file.substr(48), {0, 16, -1, 32, 48, 64}},
      {"bytes changed inside a block",
       file.substr(0, 20) + "!!" + file.substr(22),
       {0, -1, 32, 48, 64, 80}},
      {"blocks swapped, data around", "ab" + block(3) + "c" + block(0), {19, -1, -1, 2, -1, -1}},
      {"the tail alone, at the end", "....." + file.substr(80), {-1, -1, -1, -1, -1, 5}},
      {"the tail, not at the end", file.substr(80) + ".", {-1, -1, -1, -1, -1, -1}},
      {"shorter than a block", file.substr(0, 15), {-1, -1, -1, -1, -1, -1}},
      {"nothing in common", RandomBytes(500, 4), {-1, -1, -1, -1, -1, -1}},
      {"empty", "", {-1, -1, -1, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{16}, c.old.size() + 1})
      EXPECT_EQ(Match(index, c.old, chunk), c.found) << c.name << ", chunks of " << chunk;
  }
  bool complete = false;
  Match(index, file, 5, &complete);
  EXPECT_TRUE(complete);
  Match(index, file.substr(16), 5, &complete);
  EXPECT_FALSE(complete);

  // Blocks held elsewhere are not looked for: the others complete the search.
  net::BlockMatcher matcher(index, Strong);
  matcher.Skip(0);
  matcher.Skip(5);
  matcher.Feed(file.substr(16, 64));
  matcher.Finish();
  EXPECT_TRUE(matcher.Complete());
  EXPECT_EQ(matcher.Found()[1], 0u);
  EXPECT_FALSE(matcher.Found()[0]);
}

TEST(BlockMatcher, RepeatedBlocksAllComeFromOnePlace) {
  const std::string a = RandomBytes(8, 21), b = RandomBytes(8, 22);
  const BlockIndex index = net::IndexOf(a + b + a, 8, Strong);
  EXPECT_EQ(Match(index, "-" + a, 3), (std::vector<int64_t>{1, -1, 1}));
}

TEST(BlockMatcher, TheStrongHashDecidesBetweenEqualWeakSums) {
  // Both sum to 2 and weigh to 6: one weak sum, other bytes.
  const std::string held("\x01\x00\x01\x00", 4), other("\x00\x02\x00\x00", 4);
  ASSERT_EQ(net::RollingSum(held).Value(), net::RollingSum(other).Value());
  const BlockIndex index = net::IndexOf(held, 4, Strong);
  EXPECT_EQ(Match(index, other, 1), std::vector<int64_t>{-1});
  EXPECT_EQ(Match(index, other + held, 1), std::vector<int64_t>{4});
}

TEST(RangePlan, MissingRunsBecomeRanges) {
  const uint64_t kGiB = uint64_t{1} << 30;
  const struct {
    uint64_t fileSize;
    std::vector<bool> have;
    uint64_t maxLength;
    std::vector<ByteRange> ranges;
  } cases[] = {
      // 85 bytes in blocks of 16: five whole ones and a tail of 5.
      {85, {true, true, true, true, true, true}, 0, {}},
      {85, {}, 0, {{0, 85}}},
      {85, {true, false, false, true, false, false}, 0, {{16, 32}, {64, 21}}},
      {85, {false, true, true, true, true, false}, 0, {{0, 16}, {80, 5}}},
      {85, {true, true}, 0, {{32, 53}}},  // blocks past `have` are missing
      {85, {}, 32, {{0, 32}, {32, 32}, {64, 21}}},
      {85, {}, 47, {{0, 32}, {32, 32}, {64, 21}}},  // caps fall to whole blocks
      {85, {false, false, true, false}, 10, {{0, 16}, {16, 16}, {48, 16}, {64, 16}, {80, 5}}},
      {0, {}, 0, {}},
      {4 * kGiB + 1, {}, 0, {{0, 4 * kGiB + 1}}},
  };
  for (const auto& c : cases) {
    const uint32_t blockSize = c.fileSize > 85 ? 512 * 1024 : 16;
    EXPECT_EQ(net::PlanRanges(c.fileSize, blockSize, c.have, c.maxLength), c.ranges)
        << c.fileSize << " bytes, cap " << c.maxLength;
  }
}

}  // namespace
