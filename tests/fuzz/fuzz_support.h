// What the fuzz targets share: the wide text the readers take, made from the
// fuzzer's bytes, and a failure the fuzzer records with its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

inline void Check(bool holds, const char* what) {
  if (!holds) Fail(what);
}

// The bytes as UTF-16 code units, as Windows hands text to the readers (wchar_t
// is wider here, but no unit goes above 0xFFFF). A UTF-8 sequence gives its
// code point, surrogates included so a lone half can be written, and a pair for
// one above U+FFFF; any other byte stands for itself. Seeds stay readable.
inline std::wstring WideFromBytes(const std::uint8_t* data, std::size_t size) {
  std::wstring text;
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t lead = data[i];
    const std::size_t more = lead >= 0xF0 && lead <= 0xF4   ? 3
                             : lead >= 0xE0 && lead <= 0xEF ? 2
                             : lead >= 0xC2 && lead <= 0xDF ? 1
                                                            : 0;
    std::uint32_t cp = lead & (0x7F >> more);  // the lead's payload; the bit above it is 0
    bool whole = more > 0;
    for (std::size_t k = 1; whole && k <= more; ++k) {
      if (i + k >= size || (data[i + k] & 0xC0) != 0x80)
        whole = false;
      else
        cp = (cp << 6) | (data[i + k] & 0x3F);
    }
    if (whole && more == 2 && cp < 0x800) whole = false;
    if (whole && more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) whole = false;
    if (!whole) {
      text += static_cast<wchar_t>(lead);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      text += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
      text += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      text += static_cast<wchar_t>(cp);
    }
    i += more + 1;
  }
  return text;
}

inline std::wstring WideFromBytes(const std::string& bytes) {
  return WideFromBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace fuzz
