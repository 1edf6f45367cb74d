// The release record, fetched from beside the manifest ("<url>.release",
// ".release2" for a build with an expiry key) on
// real servers: only a record the trusted key signed is taken, no other
// answer costs a wait, a body past a record's size is given up at once,
// and the whole fetch has one deadline.
#include "update/release_check.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_display.h"
#include "servers.h"
#include "signed_files.h"
#include "signing_key.h"
#include "update/release_store.h"
#include "win/strings.h"

namespace {

using itest::FaultUrl;
using itest::NginxUrl;

const wchar_t kInstall[] = L"C:\\vdtest_record_fetch";

class ReleaseFetch : public ::testing::Test {
 protected:
  ReleaseFetch() {
    ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, update::kReleasesKey,
                         update::ReleaseValueName(kInstall).c_str());
  }

  std::optional<update::ReleaseRecord> Accept(const update::Publisher& publisher,
                                              const std::wstring& manifestUrl,
                                              DWORD totalMs = 10000) {
    messages_.clear();
    return update::AcceptRelease(publisher, manifestUrl, L"m.json", kInstall, totalMs,
                                 [this](const std::wstring& text) { messages_.push_back(text); });
  }

  // A record of `number` for this channel, naming the same bytes throughout.
  static testfiles::RecordFields Record(uint64_t number) {
    testfiles::RecordFields fields = itest::FreshRecord(number);
    fields.channel = "m.json";
    fields.manifest = fields.launcher = fields.config = itest::Recorded("x");
    return fields;
  }

  std::vector<std::wstring> messages_;
};

TEST_F(ReleaseFetch, OnlyTheTrustedKeysRecordIsTaken) {
  const testfiles::SigningKey trusted = testfiles::SigningKey::Generate();
  const update::Publisher publisher(trusted.PublicKeyText());
  const testfiles::RecordFields fields = Record(5);
  itest::PutReleaseRecord("recfetch/signed/m.json.release", fields, trusted);
  itest::PutReleaseRecord("recfetch/forged/m.json.release", fields,
                          testfiles::SigningKey::Generate());
  itest::RemoveWwwFile("recfetch/missing/m.json.release");
  struct Case {
    const char* what;
    std::wstring url;  // of the manifest; its record is at url + ".release"
    bool taken;
  } cases[] = {
      {"signed with the trusted key", NginxUrl(L"/recfetch/signed/m.json"), true},
      {"signed with another key", NginxUrl(L"/recfetch/forged/m.json"), false},
      {"no record (404)", NginxUrl(L"/recfetch/missing/m.json"), false},
      {"a server error (503)", FaultUrl(L"/status/503/m.json"), false},
      // 100000 bytes announced, half of them sent, then a minute's silence:
      // only a fetch that stops at a record's size is done at once.
      {"far longer than a record", FaultUrl(L"/stallbody/100000/60/m.json"), false},
      {"a body without end", FaultUrl(L"/endless/0/m.json"), false},
  };
  for (const Case& c : cases) {
    const ULONGLONG start = ::GetTickCount64();
    EXPECT_EQ(Accept(publisher, c.url).has_value(), c.taken) << c.what;
    EXPECT_EQ(
        messages_,
        c.taken
            ? std::vector<std::wstring>{}
            : std::vector<std::wstring>{L"Lỗi: Chữ ký số của tệp m.json.release không hợp lệ hoặc "
                                        L"bị thiếu. Bản cập nhật này đã bị từ chối."})
        << c.what;
    // Each read may wait 15 s: a refusal that took that long waited for nothing.
    EXPECT_LT(::GetTickCount64() - start, 8000u) << c.what;
  }
  EXPECT_EQ(update::HighestRelease(kInstall), 5u) << "the accepted number is kept";
}

// A build with an expiry key reads the two-key record beside the one-key
// one, which one-key builds go on reading, and takes it only with both
// signatures; its refusal names the record it read.
TEST_F(ReleaseFetch, ATwoKeyBuildTakesTheTwoKeyRecordOnly) {
  const testfiles::SigningKey release = testfiles::SigningKey::Generate();
  const testfiles::SigningKey expiry = testfiles::SigningKey::Generate();
  const update::Publisher twoKeys(release.PublicKeyText(), "", expiry.PublicKeyText());
  const update::Publisher oneKey(release.PublicKeyText());
  testfiles::RecordFields fields = Record(6);
  const uint64_t until = fields.expires + 365 * 86400;
  itest::PutReleaseRecord("recfetch/both/m.json.release", fields, release);
  itest::PutTwoKeyRecord("recfetch/both/m.json.release2", fields, until, release, expiry);
  itest::PutReleaseRecord("recfetch/old/m.json.release", fields, release);
  itest::RemoveWwwFile("recfetch/old/m.json.release2");
  // The expiry key's renewal over content the release key never signed.
  testfiles::RecordFields newer = Record(9);
  itest::PutTwoKeyRecord("recfetch/renewed/m.json.release2", newer, until, expiry, expiry);
  const std::wstring refused =
      L"Lỗi: Chữ ký số của tệp m.json.release2 không hợp lệ hoặc bị thiếu. Bản cập nhật này đã "
      L"bị từ chối.";
  struct Case {
    const char* what;
    const update::Publisher& publisher;
    std::wstring url;
    std::optional<uint64_t> number;  // of the record taken
  } cases[] = {
      {"the one-key build beside a two-key record", oneKey, NginxUrl(L"/recfetch/both/m.json"), 6},
      {"the two-key build", twoKeys, NginxUrl(L"/recfetch/both/m.json"), 6},
      {"the two-key build with a one-key record only", twoKeys, NginxUrl(L"/recfetch/old/m.json"),
       std::nullopt},
      {"new content renewed by the expiry key", twoKeys, NginxUrl(L"/recfetch/renewed/m.json"),
       std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<update::ReleaseRecord> taken = Accept(c.publisher, c.url);
    EXPECT_EQ(taken ? std::optional<uint64_t>(taken->number) : std::nullopt, c.number) << c.what;
    EXPECT_EQ(messages_,
              c.number ? std::vector<std::wstring>{} : std::vector<std::wstring>{refused})
        << c.what;
    if (taken) {
      EXPECT_EQ(taken->version, &c.publisher == &twoKeys ? 2 : 1) << c.what;
    }
  }
  EXPECT_EQ(update::HighestRelease(kInstall), 6u);
}

// Over https the record is taken behind a good certificate; behind one the
// system refuses, the message names the host and the reason.
TEST_F(ReleaseFetch, OverHttpsOnlyAGoodCertificateBringsTheRecord) {
  const testfiles::SigningKey trusted = testfiles::SigningKey::Generate();
  const update::Publisher publisher(trusted.PublicKeyText());
  itest::PutReleaseRecord("recfetch/tls/m.json.release", Record(7), trusted);
  const std::wstring path = L"/recfetch/tls/m.json";
  EXPECT_TRUE(Accept(publisher, itest::NginxTlsUrl(itest::TlsServer::kGood, path)));
  EXPECT_EQ(messages_, std::vector<std::wstring>{});
  for (const itest::RefusedCertificate& c : itest::RefusedCertificates()) {
    // A refusal is tried again until the deadline: a short one keeps the row short.
    EXPECT_FALSE(Accept(publisher, itest::NginxTlsUrl(c.server, path), 3000))
        << win::WideToUtf8(c.reason);
    EXPECT_EQ(messages_, std::vector<std::wstring>{L"Lỗi khi kết nối: " + c.Error() +
                                                   L". Hãy báo cho admin để xử lý nhé (1)."});
  }
}

// A server that accepts the request and never answers is given up at the
// caller's deadline, not after every attempt's own time-outs.
TEST_F(ReleaseFetch, AStallingServerIsGivenUpAtTheDeadline) {
  const update::Publisher publisher(testfiles::SigningKey::Generate().PublicKeyText());
  // The fault server keeps each request of this path for 60 s without a
  // byte; three attempts of 15 s would take 45 s.
  const ULONGLONG start = ::GetTickCount64();
  EXPECT_FALSE(Accept(publisher, FaultUrl(L"/stall/60/m.json"), 2000));
  const ULONGLONG took = ::GetTickCount64() - start;
  EXPECT_GE(took, 1500u);  // it did wait for the server
  EXPECT_LT(took, 12000u);
}

// Before a run, a server that cannot be reached is told as the digest's
// fetch tells it, with the same IPv6 offer, and the window is unlocked.
TEST_F(ReleaseFetch, AnUnreachableServerIsToldAsAConnectionErrorBeforeARun) {
  const update::Publisher publisher(testfiles::SigningKey::Generate().PublicKeyText());
  const itest::ClosedPort closed;
  itest::RecordingDisplay display;
  EXPECT_FALSE(update::AcceptReleaseForRun(
      publisher, L"http://127.0.0.1:" + std::to_wstring(closed.port()) + L"/m.json", L"m.json",
      display));
  ASSERT_EQ(display.calls.size(), 3u);
  EXPECT_EQ(display.calls[0].rfind(L"message: Lỗi khi kết nối: ", 0), 0u) << display.calls[0];
  EXPECT_NE(display.calls[0].find(L". Hãy báo cho admin để xử lý nhé (1)."), std::wstring::npos);
  EXPECT_EQ(display.calls[1].rfind(L"ask: Không thể kết nối sau 30 lần thử.", 0), 0u)
      << display.calls[1];
  EXPECT_EQ(display.calls[2], L"release refused");
}

}  // namespace
