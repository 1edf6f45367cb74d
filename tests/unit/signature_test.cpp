// The publisher's key and signatures: reading them as openssl writes them,
// verifying through the system, and a download against its signed entry.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "test_files.h"
#include "update/publisher.h"
#include "update/signature_formats.h"
#include "win/cng.h"

namespace {

// Made with openssl: `genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256`,
// the key as `pkey -pubout -outform DER | base64 -w0`, the signature as
// `dgst -sha256 -sign` of kMessage.
const std::string kKeyText =
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAENgHBjP0YqPGT1+pbi7nhEC7frNA9DTizcBEUXEcaxlYjzEwbfv/"
    "xOloQw7viYi9jcQMJp/4awYnTd25zLYr9CA==";
const std::string kMessage = "Vindoran release";
const char kSignatureHex[] =
    "3046022100a8e4f635b225997fd1774d5adf8db7f6dfaf04fd0876898cd82cacbcc21e73c3022100ee1a11a6696f8c"
    "74a84fa7232eb2570be3ceb5d2fd9b497f87fe9bc504ba8150";

std::string Bytes(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

bool Verifies(const std::string& keyText, const std::string& message, const std::string& der) {
  auto key = update::PublicKeyFromText(keyText);
  auto signature = update::SignatureFromDer(der);
  auto digest = win::Sha256Of(message);
  return key && signature && digest && win::VerifyP256(*key, *digest, *signature);
}

TEST(Signatures, OpensslSignatureVerifiesAndNothingElseDoes) {
  const std::string der = Bytes(kSignatureHex);
  EXPECT_TRUE(Verifies(kKeyText, kMessage, der));
  EXPECT_FALSE(Verifies(kKeyText, kMessage + " ", der));
  std::string flipped = der;
  flipped[10] ^= 1;
  EXPECT_FALSE(Verifies(kKeyText, kMessage, flipped));
  // Another key of the same curve: the point's last byte changed.
  std::string otherKey = kKeyText;
  otherKey[otherKey.size() - 4] = otherKey[otherKey.size() - 4] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(Verifies(otherKey, kMessage, der));
}

TEST(Signatures, KeyTextMustBeOneP256KeyInPaddedBase64) {
  EXPECT_TRUE(update::PublicKeyFromText(kKeyText));
  const std::string cases[] = {
      "",
      kKeyText + "\n",
      " " + kKeyText,
      kKeyText.substr(0, 120),
      kKeyText.substr(0, 122) + "AA",    // padding missing
      kKeyText.substr(0, 120) + "CB==",  // bits beyond the key's last byte
      "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAF" +
          kKeyText.substr(36),  // compressed-point marker changed
      "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQgDQgAE" + kKeyText.substr(36),  // another curve
      kKeyText.substr(0, 50) + "*" + kKeyText.substr(51),
  };
  for (const std::string& text : cases) EXPECT_FALSE(update::PublicKeyFromText(text)) << text;
}

TEST(Signatures, OnlyStrictDerSignaturesAreRead) {
  const std::string good = Bytes(kSignatureHex);
  auto raw = update::SignatureFromDer(good);
  ASSERT_TRUE(raw);
  // r lost its leading 00 (which only makes it positive) and kept its 32 bytes.
  EXPECT_EQ((*raw)[0], 0xa8);
  EXPECT_EQ((*raw)[32], 0xee);
  // Short values are padded on the left.
  auto small = update::SignatureFromDer(Bytes("3006020101020102"));
  ASSERT_TRUE(small);
  EXPECT_EQ((*small)[31], 1);
  EXPECT_EQ((*small)[0], 0);
  const std::string cases[] = {
      "",
      "30",
      good + "00",                                                    // trailing byte
      good.substr(0, good.size() - 1),                                // cut short
      Bytes("308106020101020101"),                                    // long-form length
      Bytes("3006020181020101"),                                      // negative r
      Bytes("300702020001020101"),                                    // r not minimal
      Bytes("30070201010202ff01"),                                    // s negative
      Bytes("30260221") + std::string(33, '\x01') + Bytes("020101"),  // r of 33 bytes above 2^256
      Bytes("3106020101020101"),                                      // not a SEQUENCE
      Bytes("3006040101020101"),                                      // not INTEGERs
  };
  for (const std::string& der : cases) EXPECT_FALSE(update::SignatureFromDer(der)) << der.size();
}

TEST(Signatures, ADownloadMatchesItsEntryByMd5AndSha256) {
  wchar_t dir[MAX_PATH];
  ::GetTempPathW(MAX_PATH, dir);
  const std::wstring path = std::wstring(dir) + L"vd_signed_entry.bin";
  ASSERT_TRUE(testfiles::WriteBytes(path, "abc"));
  const std::wstring md5 = L"900150983cd24fb0d6963f7d28e17f72";
  const std::wstring sha256 = L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  struct Case {
    std::wstring md5, sha256;
    bool matches;
  } cases[] = {
      {md5, L"", true},
      {md5, sha256, true},
      {L"900150983CD24FB0D6963F7D28E17F72",
       L"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", true},
      {L"", L"", false},  // a signed entry without its digest vouches for nothing
      {L"900150983cd24fb0d6963f7d28e17f73", L"", false},
      {md5, L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ae", false},
      {md5, L"ba78", false},
  };
  for (const Case& c : cases) {
    ManifestEntry entry;
    entry.md5 = c.md5;
    entry.sha256 = c.sha256;
    EXPECT_EQ(update::MatchesEntry(entry, path), c.matches)
        << testing::PrintToString(c.md5 + L" " + c.sha256);
  }
  ManifestEntry entry;
  entry.md5 = md5;
  EXPECT_FALSE(update::MatchesEntry(entry, path + L".missing"));
  ::DeleteFileW(path.c_str());
}

}  // namespace
