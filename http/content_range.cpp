#include "http/content_range.h"

#include "http/ascii_text.h"

#include <limits>

namespace net {
namespace {

// Takes the digits at the front of `text`; false when there are none or they overflow.
bool TakeNumber(std::string_view* text, uint64_t* value) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  size_t digits = 0;
  uint64_t result = 0;
  for (; digits < text->size() && (*text)[digits] >= '0' && (*text)[digits] <= '9'; ++digits) {
    const unsigned digit = static_cast<unsigned>((*text)[digits] - '0');
    if (result > (kMax - digit) / 10) return false;
    result = result * 10 + digit;
  }
  if (digits == 0) return false;
  text->remove_prefix(digits);
  *value = result;
  return true;
}

bool TakeChar(std::string_view* text, char c) {
  if (text->empty() || text->front() != c) return false;
  text->remove_prefix(1);
  return true;
}

bool TakeUnit(std::string_view* text) {
  constexpr std::string_view kUnit = "bytes ";
  if (!SameAsciiText(text->substr(0, kUnit.size()), kUnit)) return false;
  text->remove_prefix(kUnit.size());
  return true;
}

}  // namespace

std::optional<ContentRange> ParseContentRange(std::string_view value) {
  ContentRange range;
  if (!TakeUnit(&value) || !TakeNumber(&value, &range.first) || !TakeChar(&value, '-') ||
      !TakeNumber(&value, &range.last) || !TakeChar(&value, '/') || range.last < range.first)
    return std::nullopt;
  if (value == "*") return range;
  uint64_t total = 0;
  if (!TakeNumber(&value, &total) || !value.empty() || total <= range.last) return std::nullopt;
  range.total = total;
  return range;
}

bool IsRangeAskedFor(const ResponseHead& head, const ByteRange& range, int64_t size) {
  const std::string* value = head.Find("Content-Range");
  if (!value) return false;
  const std::optional<ContentRange> got = ParseContentRange(*value);
  return got && got->first == range.offset && got->last == range.offset + range.length - 1 &&
         (!got->total || *got->total == static_cast<uint64_t>(size)) &&
         (head.contentLength < 0 || static_cast<uint64_t>(head.contentLength) == range.length);
}

}  // namespace net
