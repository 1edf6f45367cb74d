#include "http/content_range.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(ContentRange, ReadsOneRangeAndRefusesEverythingElse) {
  using Range = std::optional<net::ContentRange>;
  const uint64_t kMax = UINT64_MAX;
  struct Case {
    std::string value;
    Range expected;
  } cases[] = {
      {"bytes 0-499/1234", net::ContentRange{0, 499, 1234}},
      {"bytes 500-1233/1234", net::ContentRange{500, 1233, 1234}},
      {"bytes 7-7/8", net::ContentRange{7, 7, 8}},
      {"BYTES 1-2/*", net::ContentRange{1, 2, std::nullopt}},
      {"bytes 0-18446744073709551614/18446744073709551615", net::ContentRange{0, kMax - 1, kMax}},
      {"bytes 0-18446744073709551615/*", net::ContentRange{0, kMax, std::nullopt}},
      // Overflow, anywhere.
      {"bytes 0-18446744073709551616/*", std::nullopt},
      {"bytes 18446744073709551616-1/*", std::nullopt},
      {"bytes 0-1/18446744073709551616", std::nullopt},
      // Not one satisfied range.
      {"bytes */1234", std::nullopt},
      {"bytes 5-4/10", std::nullopt},
      {"bytes 0-9/9", std::nullopt},
      {"bytes 0-9/0", std::nullopt},
      {"bytes 0-9/*/", std::nullopt},
      {"bytes 0-9, 20-29/100", std::nullopt},
      // Junk around the numbers.
      {"", std::nullopt},
      {"bytes", std::nullopt},
      {"bytes ", std::nullopt},
      {"items 0-9/10", std::nullopt},
      {"bytes=0-9/10", std::nullopt},
      {"bytes  0-9/10", std::nullopt},
      {"bytes -1-9/10", std::nullopt},
      {"bytes +0-9/10", std::nullopt},
      {"bytes 0 -9/10", std::nullopt},
      {"bytes 0-9 /10", std::nullopt},
      {"bytes 0-9/10 ", std::nullopt},
      {"bytes 0-9/1x", std::nullopt},
      {"bytes 0-9", std::nullopt},
      {"bytes 0-/10", std::nullopt},
      {"bytes 0x1-9/10", std::nullopt},
  };
  for (const Case& c : cases) {
    Range got = net::ParseContentRange(c.value);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.value;
    if (!got) continue;
    EXPECT_EQ(got->first, c.expected->first) << c.value;
    EXPECT_EQ(got->last, c.expected->last) << c.value;
    EXPECT_EQ(got->total, c.expected->total) << c.value;
  }
}

}  // namespace
