// Reading the Content-Range header of a 206 answer. Pure: no Windows headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "http/byte_range.h"
#include "http/http_response_parser.h"

namespace net {

struct ContentRange {
  uint64_t first = 0;
  uint64_t last = 0;              // inclusive
  std::optional<uint64_t> total;  // absent for "*": the server did not say
};

// "bytes first-last/total" or "bytes first-last/*" (the unit in any letter
// case); nullopt for anything else: a multipart answer, "bytes */total",
// last < first, a total not above last, numbers that overflow, junk.
std::optional<ContentRange> ParseContentRange(std::string_view value);

// Whether a 206 carries exactly `range`, of a file of `size` bytes.
bool IsRangeAskedFor(const ResponseHead& head, const ByteRange& range, int64_t size);

}  // namespace net
