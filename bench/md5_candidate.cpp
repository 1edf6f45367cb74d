// A plain MD5 (RFC 1321) in portable C++, measured beside CryptoAPI's to see
// whether the engine would gain from its own. Bench-only; the digests are
// checked against md5sum's by scripts/bench.sh.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace bench {
namespace {

// For i = 0, sin(1) = 0.841471 gives 0xd76aa478.
struct Constants {
  uint32_t k[64];
  Constants() {
    // The RFC's table: the integer part of 2^32 * |sin(i + 1)|.
    for (int i = 0; i < 64; ++i)
      k[i] = static_cast<uint32_t>(std::floor(std::fabs(std::sin(i + 1.0)) * 4294967296.0));
  }
};
// Filled during static initialization, so a digest made in another file's static initializer could
// still find zeros here.
const Constants kConstants;

// s must lie in 1 to 31, as a shift by 32 is undefined; kShift's values run from 4 to 23.
inline uint32_t Rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

inline uint32_t Load(const unsigned char* p) {
  // Copied rather than cast, because the caller's data may start at any address.
  uint32_t v;
  std::memcpy(&v, p, 4);  // x86 is little-endian, as MD5's words are
  return v;
}

}  // namespace

// One object serves one message: Update as often as needed, then Final once, since the padding
// goes into the same state.
class Md5 {
 public:
  // Between calls pendingSize_ stays below 64. Whole blocks are hashed straight from the caller's
  // memory and only the rest is copied: 100 bytes hash one block and leave 36; 50 more complete
  // that block with 28 and leave 22.
  void Update(const unsigned char* data, size_t size) {
    length_ += size;
    if (pendingSize_ > 0) {
      size_t take = std::min(size, size_t{64} - pendingSize_);
      std::memcpy(pending_ + pendingSize_, data, take);
      pendingSize_ += take;
      data += take;
      size -= take;
      // Falling through with nothing left would set pendingSize_ to 0 and lose the partial block.
      if (pendingSize_ < 64) return;
      Blocks(pending_, 1);
      pendingSize_ = 0;
    }
    Blocks(data, size / 64);
    data += size / 64 * 64;
    pendingSize_ = size % 64;
    std::memcpy(pending_, data, pendingSize_);
  }

  void Final(unsigned char digest[16]) {
    // Taken before the padding goes through Update, which adds to length_.
    const uint64_t bits = length_ * 8;
    unsigned char pad[72] = {0x80};
    // The 0x80 byte and zeros must end 8 bytes short of a block, leaving room for the length. With
    // 3 bytes pending that is 53, and 3 + 53 + 8 = 64; with 56 it is 64, and 64 + 8 fills pad's 72
    // exactly.
    size_t padSize = pendingSize_ < 56 ? 56 - pendingSize_ : 120 - pendingSize_;
    for (int i = 0; i < 8; ++i) pad[padSize + i] = static_cast<unsigned char>(bits >> (8 * i));
    Update(pad, padSize + 8);
    const uint32_t state[4] = {a_, b_, c_, d_};
    for (int i = 0; i < 16; ++i)
      digest[i] = static_cast<unsigned char>(state[i / 4] >> (8 * (i % 4)));
  }

 private:
  void Blocks(const unsigned char* p, size_t count) {
    static constexpr int kShift[4][4] = {
        {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    const uint32_t* k = kConstants.k;
    for (; count > 0; --count, p += 64) {
      uint32_t x[16];
      for (int i = 0; i < 16; ++i) x[i] = Load(p + 4 * i);
      uint32_t a = a_, b = b_, c = c_, d = d_;
#pragma GCC unroll 64
      for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int word;
        if (i < 16) {
          // Picks c where b has a 1 bit and d where it has a 0, without needing ~b.
          f = d ^ (b & (c ^ d));
          word = i;
        } else if (i < 32) {
          f = c ^ (d & (b ^ c));
          // Each round visits all 16 words in its own order; this one starts 1, 6, 11, 0.
          word = (5 * i + 1) % 16;
        } else if (i < 48) {
          f = b ^ c ^ d;
          word = (3 * i + 5) % 16;
        } else {
          f = c ^ (b | ~d);
          word = (7 * i) % 16;
        }
        uint32_t rotated = b + Rotl(a + f + k[i] + x[word], kShift[i / 16][i % 4]);
        a = d;
        d = c;
        c = b;
        b = rotated;
      }
      a_ += a;
      b_ += b;
      c_ += c;
      d_ += d;
    }
  }

  uint32_t a_ = 0x67452301, b_ = 0xefcdab89, c_ = 0x98badcfe, d_ = 0x10325476;
  uint64_t length_ = 0;
  unsigned char pending_[64];
  size_t pendingSize_ = 0;
};

// The digest of `size` bytes fed in pieces by `read` (which returns 0 at the end).
std::string CandidateMd5Hex(size_t (*read)(void* context, unsigned char* buffer, size_t size),
                            void* context, unsigned char* buffer, size_t bufferSize) {
  Md5 md5;
  // A bufferSize that is a multiple of 64 spares Update its copying as long as read fills the
  // buffer.
  for (size_t n; (n = read(context, buffer, bufferSize)) > 0;) md5.Update(buffer, n);
  unsigned char digest[16];
  md5.Final(digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

}  // namespace bench
