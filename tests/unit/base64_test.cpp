#include "http/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  // RFC 4648, section 10, and bytes that need the top bit.
  const std::pair<std::string, std::string> vectors[] = {
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00", 3), "//4A"},
      {std::string("\0", 1), "AA=="},
  };
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(net::EncodeBase64(bytes), text);
    EXPECT_EQ(net::DecodeBase64(text), bytes) << text;
  }
  EXPECT_EQ(net::EncodeBase64(""), "");
}

TEST(Base64, OnlyOneTextPerValueIsRead) {
  const char* refused[] = {
      "",          // nothing
      "Zg=",       // not a multiple of four
      "Zh==",      // bits the padding leaves unused are set
      "Zm9=",      // likewise with one '='
      "Z===",      // three '='
      "Zg==Zg==",  // padding in the middle
      "Zm9v\r\n",  // a line end
      " Zm9v",     // a blank
      "Zm-v",      // the URL alphabet
  };
  for (const char* text : refused) EXPECT_FALSE(net::DecodeBase64(text)) << text;
}

}  // namespace
