// The release record: read strictly from the server's bytes, verified with
// either of the build's keys over the context and its lines, and judged
// against the install's channel, its highest release and the time.
#include "update/release_record.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "release_record_text.h"
#include "signing_key.h"
#include "update/publisher.h"

namespace {

// Made with openssl: a P-256 key (`pkey -pubout -outform DER | base64 -w0`)
// and the record signed as its format says:
// `(printf 'AutoupdateVindoran release record\0'; head -n7 R) | openssl dgst -sha256 -sign`.
const std::string kKeyText =
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAErq2eBkI5ZsHo6YSF0+FDSM1TWUCLKLbFJjrwCivdWTbswD8F4ScgS1Ks"
    "W5/Y/grf09SLEVI8oBXPnAAoAbgGVw==";
const std::string kOtherKeyText =
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAENgHBjP0YqPGT1+pbi7nhEC7frNA9DTizcBEUXEcaxlYjzEwbfv/"
    "xOloQw7viYi9jcQMJp/4awYnTd25zLYr9CA==";
const std::string kRecord =
    "AutoupdateVindoran release 1\n"
    "number 7\n"
    "expires 1900000000\n"
    "channel downloadconfig.json\n"
    "manifest 120 62c66a7a5dd70c3146618063c344e531e6d4b59e379808443ce962b3abd63c5a\n"
    "launcher 5 acac86c0e609ca906f632b0e2dacccb2b77d22b0621f20ebece1a4835b93f6f0\n"
    "config 0 e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
    "signature "
    "MEUCIETe9i5J+/"
    "LviQLCxUrI6sXjs84IXJ4w7iQegwbKDj2aAiEA1YeJEIY1U5eWIsqPryqnlqG79IOghjsFB6km4Hc7pq4="
    "\n";

// kRecord with its first `from` replaced by `to`.
std::string Edited(const std::string& from, const std::string& to) {
  std::string text = kRecord;
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(ReleaseRecord, TheRecordIsReadWithEveryField) {
  const std::optional<update::ReleaseRecord> record = update::ParseReleaseRecord(kRecord);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->number, 7u);
  EXPECT_EQ(record->expires, 1900000000u);
  EXPECT_EQ(record->channel, "downloadconfig.json");
  EXPECT_EQ(record->manifest.size, 120u);
  EXPECT_EQ(record->manifest.sha256,
            "62c66a7a5dd70c3146618063c344e531e6d4b59e379808443ce962b3abd63c5a");
  EXPECT_EQ(record->launcher.size, 5u);
  EXPECT_EQ(record->config.size, 0u);
  EXPECT_EQ(record->config.sha256,
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(record->signedMessage,
            testfiles::RecordSignedMessage(kRecord.substr(0, kRecord.find("signature "))));
}

TEST(ReleaseRecord, EveryOtherFormIsRefused) {
  const std::string hex = "62c66a7a5dd70c3146618063c344e531e6d4b59e379808443ce962b3abd63c5a";
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"no last LF", kRecord.substr(0, kRecord.size() - 1)},
      {"a line after the signature", kRecord + "\n"},
      {"CR LF", Edited("number 7\n", "number 7\r\n")},
      {"another version", Edited("release 1\n", "release 3\n")},
      {"the two-key version with one-key lines", Edited("release 1\n", "release 2\n")},
      {"a blank before the version", Edited("release 1\n", "release  1\n")},
      {"two blanks", Edited("number 7", "number  7")},
      {"a trailing blank", Edited("number 7\n", "number 7 \n")},
      {"a tab", Edited("number 7", "number\t7")},
      {"fields out of order",
       Edited("number 7\nexpires 1900000000\n", "expires 1900000000\nnumber 7\n")},
      {"a line missing", Edited("expires 1900000000\n", "")},
      {"a key misspelt", Edited("launcher 5", "Launcher 5")},
      {"number 0", Edited("number 7", "number 0")},
      {"a leading zero", Edited("number 7", "number 07")},
      {"a sign", Edited("number 7", "number +7")},
      {"number 2^63", Edited("number 7", "number 9223372036854775808")},
      {"expiry past 2^64", Edited("expires 1900000000", "expires 18446744073709551616")},
      {"size with a leading zero", Edited("launcher 5", "launcher 05")},
      {"size negative", Edited("launcher 5", "launcher -5")},
      {"size missing", Edited("manifest 120 ", "manifest ")},
      {"uppercase hex",
       Edited(hex, "62C66A7A5DD70C3146618063C344E531E6D4B59E379808443CE962B3ABD63C5A")},
      {"short hex", Edited(hex, hex.substr(1))},
      {"a third field", Edited(hex + "\n", hex + " x\n")},
      {"an empty channel", Edited("channel downloadconfig.json", "channel ")},
      {"a channel with a blank",
       Edited("channel downloadconfig.json", "channel download config.json")},
      {"a channel past ASCII", Edited("channel downloadconfig.json", "channel downl\xc3\xb4")},
      {"a channel of 256 characters",
       Edited("channel downloadconfig.json", "channel " + std::string(256, 'c'))},
      {"base64 without padding", Edited("pq4=\n", "pq4\n")},
      {"base64 in two lines", Edited("signature MEUC", "signature\nMEUC")},
      {"a signature that is no DER", Edited("signature MEUC", "signature MEUD")},
      {"NUL inside", Edited("number 7", std::string("number 7\0", 9))},
  };
  for (const auto& c : cases) EXPECT_FALSE(update::ParseReleaseRecord(c.bytes)) << c.what;
  // The longest channel still reads.
  EXPECT_TRUE(update::ParseReleaseRecord(
      Edited("channel downloadconfig.json", "channel " + std::string(255, '~'))));
}

TEST(ReleaseRecord, EitherKeyVouchesForTheRecordAsServedOnly) {
  const update::ReleaseRecord record = *update::ParseReleaseRecord(kRecord);
  EXPECT_TRUE(update::Publisher(kKeyText).Vouches(record));
  EXPECT_TRUE(update::Publisher(kOtherKeyText, kKeyText).Vouches(record)) << "the backup key";
  EXPECT_FALSE(update::Publisher(kOtherKeyText).Vouches(record));
  EXPECT_FALSE(update::Publisher(kOtherKeyText, kOtherKeyText).Vouches(record));
  // Any change to the signed lines breaks it, and the context is part of it.
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"number 7", "number 8"},
                                 {"expires 1900000000", "expires 1900000001"},
                                 {"launcher 5", "launcher 6"}}) {
    const std::optional<update::ReleaseRecord> edited =
        update::ParseReleaseRecord(Edited(from, to));
    ASSERT_TRUE(edited) << to;
    EXPECT_FALSE(update::Publisher(kKeyText).Vouches(*edited)) << to;
  }
  update::ReleaseRecord withoutContext = record;
  withoutContext.signedMessage.erase(0, 34);
  EXPECT_FALSE(update::Publisher(kKeyText).Vouches(withoutContext));
}

TEST(ReleaseRecord, TheJudgementOfAVerifiedRecord) {
  using update::RecordRefusal;
  const update::ReleaseRecord record = *update::ParseReleaseRecord(kRecord);  // 7, 1900000000
  const struct {
    const char* what;
    std::string channel;
    std::optional<uint64_t> highest;
    uint64_t now;
    RecordRefusal expected;
  } cases[] = {
      {"first release of the install", "downloadconfig.json", std::nullopt, 1800000000,
       RecordRefusal::kNone},
      {"the same release again", "downloadconfig.json", 7, 1800000000, RecordRefusal::kNone},
      {"a newer release", "downloadconfig.json", 6, 1800000000, RecordRefusal::kNone},
      {"an older release", "downloadconfig.json", 8, 1800000000, RecordRefusal::kOlder},
      {"the second before expiry", "downloadconfig.json", 7, 1899999999, RecordRefusal::kNone},
      {"expired on the second", "downloadconfig.json", 7, 1900000000, RecordRefusal::kExpired},
      {"another channel", "downloadconfig_test.json", 7, 1800000000, RecordRefusal::kOtherChannel},
      {"the channel in other letter case", "DownloadConfig.json", 7, 1800000000,
       RecordRefusal::kOtherChannel},
  };
  for (const auto& c : cases)
    EXPECT_EQ(update::JudgeRecord(record, c.channel, c.highest, c.now), c.expected) << c.what;
}

// Two-key records, made here with keys of the system's own: the release key
// signs the content (with its bound "until"), the expiry key the expiry.
class TwoKeyRecord : public ::testing::Test {
 protected:
  static constexpr uint64_t kExpires = 1900000000, kUntil = 1950000000;

  TwoKeyRecord() {
    fields_.number = 7;
    fields_.manifest = {120, std::string(64, 'a')};
    fields_.launcher = {5, std::string(64, 'b')};
    fields_.config = {0, std::string(64, 'c')};
    fields_.expires = kExpires;
  }
  // The record of `fields`, its content signed by `content`, its expiry by `expiry`.
  static std::string Text(const testfiles::RecordFields& fields, uint64_t until,
                          const testfiles::SigningKey& content,
                          const testfiles::SigningKey& expiry) {
    const std::string body = testfiles::RecordBody(fields, until);
    return testfiles::TwoKeyRecordText(
        body, content.Sign(testfiles::RecordSignedMessage(body)), fields.expires,
        expiry.Sign(testfiles::ExpirySignedMessage(body, fields.expires)));
  }
  std::string Good() const { return Text(fields_, kUntil, release_, expiry_); }
  update::Publisher TwoKeys() const {
    return update::Publisher(release_.PublicKeyText(), "", expiry_.PublicKeyText());
  }

  const testfiles::SigningKey release_ = testfiles::SigningKey::Generate();
  const testfiles::SigningKey expiry_ = testfiles::SigningKey::Generate();
  const testfiles::SigningKey other_ = testfiles::SigningKey::Generate();
  testfiles::RecordFields fields_;
};

TEST_F(TwoKeyRecord, IsReadWithItsBoundAndItsExpiry) {
  const std::string text = Good();
  const std::optional<update::ReleaseRecord> record = update::ParseReleaseRecord(text);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->version, 2);
  EXPECT_EQ(record->number, 7u);
  EXPECT_EQ(record->until, kUntil);
  EXPECT_EQ(record->expires, kExpires);
  EXPECT_EQ(record->launcher.size, 5u);
  const std::string body = text.substr(0, text.find("signature "));
  EXPECT_EQ(record->signedMessage, testfiles::RecordSignedMessage(body));
  EXPECT_EQ(record->renewalMessage, testfiles::ExpirySignedMessage(body, kExpires));

  const auto edited = [&text](const std::string& from, const std::string& to) {
    std::string t = text;
    const size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? t : t.replace(at, from.size(), to);
  };
  const struct {
    const char* what;
    std::string bytes;
  } refused[] = {
      {"no expiry after the signature", text.substr(0, text.find("expires "))},
      {"an expiry without its signature", text.substr(0, text.find("renewal "))},
      {"a line after the renewal", text + "\n"},
      {"the bound spelt as an expiry", edited("until ", "expires ")},
      {"the expiry before the signature", edited("\nsignature ", "\nexpires 1\nsignature ")},
      {"the renewal keyed otherwise", edited("renewal ", "signature ")},
      {"an expiry with a leading zero", edited("expires 1900000000", "expires 01900000000")},
      {"the one-key version with two-key lines", edited("release 2\n", "release 1\n")},
  };
  for (const auto& c : refused) EXPECT_FALSE(update::ParseReleaseRecord(c.bytes)) << c.what;
}

// The expiry key can keep the release key's content current, and nothing
// else: whatever names other content, or lacks either signature, or is
// of the other form, is refused.
TEST_F(TwoKeyRecord, NeedsTheReleaseKeyOverTheContentAndTheExpiryKeyOverTheExpiry) {
  testfiles::RecordFields later = fields_;
  later.expires = kExpires + 86400;
  testfiles::RecordFields newer = fields_;
  newer.number = 8;
  const std::string goodBody = testfiles::RecordBody(fields_, kUntil);
  const std::string newerBody = testfiles::RecordBody(newer, kUntil);
  // The release key's signature of this content, over other content's lines.
  const std::string replayed = testfiles::TwoKeyRecordText(
      newerBody, release_.Sign(testfiles::RecordSignedMessage(goodBody)), kExpires,
      expiry_.Sign(testfiles::ExpirySignedMessage(newerBody, kExpires)));
  // The expiry key's signature of the release key's message, as a renewal.
  const std::string crossed =
      testfiles::TwoKeyRecordText(goodBody, release_.Sign(testfiles::RecordSignedMessage(goodBody)),
                                  kExpires, expiry_.Sign(testfiles::RecordSignedMessage(goodBody)));
  const std::string oneKeyBody = testfiles::RecordBody(fields_);
  const std::string oneKey =
      testfiles::RecordText(oneKeyBody, release_.Sign(testfiles::RecordSignedMessage(oneKeyBody)));
  std::string expiryEdited = Good();
  expiryEdited.replace(expiryEdited.find("expires 1900000000"), 18, "expires 1900000001");

  const update::Publisher twoKeys = TwoKeys();
  const update::Publisher backup(other_.PublicKeyText(), release_.PublicKeyText(),
                                 expiry_.PublicKeyText());
  const update::Publisher oneKeyBuild(release_.PublicKeyText());
  const struct {
    const char* what;
    std::string text;
    const update::Publisher& publisher;
    bool vouched;
  } cases[] = {
      {"both signatures", Good(), twoKeys, true},
      {"the content by the backup release key", Good(), backup, true},
      {"a later expiry by the expiry key", Text(later, kUntil, release_, expiry_), twoKeys, true},
      {"the expiry by the release key itself", Text(fields_, kUntil, release_, release_), twoKeys,
       true},
      {"new content signed by the expiry key alone", Text(newer, kUntil, expiry_, expiry_), twoKeys,
       false},
      {"new content under an old content signature", replayed, twoKeys, false},
      {"the expiry by another key", Text(fields_, kUntil, release_, other_), twoKeys, false},
      {"the content by another key", Text(fields_, kUntil, other_, expiry_), twoKeys, false},
      {"the expiry changed after signing", expiryEdited, twoKeys, false},
      {"a release signature passed off as a renewal", crossed, twoKeys, false},
      {"a one-key record in a two-key build", oneKey, twoKeys, false},
      {"a two-key record in a one-key build", Good(), oneKeyBuild, false},
      {"a one-key record in a one-key build", oneKey, oneKeyBuild, true},
  };
  for (const auto& c : cases) {
    const std::optional<update::ReleaseRecord> record = update::ParseReleaseRecord(c.text);
    ASSERT_TRUE(record) << c.what;
    EXPECT_EQ(c.publisher.Vouches(*record), c.vouched) << c.what;
  }
  EXPECT_EQ(twoKeys.RecordSuffix(), L".release2");
  EXPECT_EQ(oneKeyBuild.RecordSuffix(), L".release");
}

// The expiry key cannot carry a release past the release key's bound.
TEST_F(TwoKeyRecord, ExpiresAtTheEarlierOfItsExpiryAndItsBound) {
  using update::RecordRefusal;
  testfiles::RecordFields pastBound = fields_;
  pastBound.expires = kUntil + 86400;
  const update::ReleaseRecord early = *update::ParseReleaseRecord(Good());
  const update::ReleaseRecord late =
      *update::ParseReleaseRecord(Text(pastBound, kUntil, release_, expiry_));
  const struct {
    const char* what;
    const update::ReleaseRecord& record;
    uint64_t now;
    RecordRefusal expected;
  } cases[] = {
      {"before the expiry", early, kExpires - 1, RecordRefusal::kNone},
      {"at the expiry, before the bound", early, kExpires, RecordRefusal::kExpired},
      {"before the bound, the expiry past it", late, kUntil - 1, RecordRefusal::kNone},
      {"at the bound, the expiry past it", late, kUntil, RecordRefusal::kExpired},
  };
  for (const auto& c : cases)
    EXPECT_EQ(update::JudgeRecord(c.record, "downloadconfig.json", 7, c.now), c.expected) << c.what;
}

}  // namespace
