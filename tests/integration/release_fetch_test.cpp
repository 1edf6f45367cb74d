// The release record, fetched from beside the manifest ("<url>.release",
// ".release2" for a build with an expiry key) on real servers: only a
// record the trusted key signed is taken, no other answer costs a wait, a
// body past a record's size is given up at once, and the whole fetch has
// one deadline.
#include "update/release_check.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "recording_display.h"
#include "servers.h"
#include "signed_files.h"
#include "signing_key.h"
#include "update/release_store.h"
#include "win/error.h"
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

// What a server answers decides: only the trusted key's record is taken;
// over https only behind a good certificate, and one the system refuses is
// named by its host and reason.
TEST_F(ReleaseFetch, OnlyTheTrustedKeysRecordIsTaken) {
  const testfiles::SigningKey trusted = testfiles::SigningKey::Generate();
  const update::Publisher publisher(trusted.PublicKeyText());
  const testfiles::RecordFields fields = Record(5);
  itest::PutReleaseRecord("recfetch/signed/m.json.release", fields, trusted);
  itest::PutReleaseRecord("recfetch/forged/m.json.release", fields,
                          testfiles::SigningKey::Generate());
  itest::PutReleaseRecord("recfetch/tls/m.json.release", Record(7), trusted);
  itest::RemoveWwwFile("recfetch/missing/m.json.release");
  const std::vector<std::wstring> badSignature = {
      L"Lỗi: Chữ ký số của tệp m.json.release không hợp lệ hoặc bị thiếu. Bản cập nhật này đã bị "
      L"từ chối."};
  const std::wstring tls = L"/recfetch/tls/m.json";
  struct Case {
    std::string what;
    std::wstring url;  // of the manifest; its record is at url + ".release"
    std::optional<uint64_t> taken;
    std::vector<std::wstring> messages;
    DWORD totalMs = 10000;
  };
  std::vector<Case> cases = {
      {"signed with the trusted key", NginxUrl(L"/recfetch/signed/m.json"), 5, {}},
      {"signed with another key", NginxUrl(L"/recfetch/forged/m.json"), std::nullopt, badSignature},
      {"no record (404)", NginxUrl(L"/recfetch/missing/m.json"), std::nullopt, badSignature},
      {"a server error (503)", FaultUrl(L"/status/503/m.json"), std::nullopt, badSignature},
      // 100000 bytes announced, half of them sent, then a minute's silence:
      // only a fetch that stops at a record's size is done at once.
      {"far longer than a record", FaultUrl(L"/stallbody/100000/60/m.json"), std::nullopt,
       badSignature},
      {"a body without end", FaultUrl(L"/endless/0/m.json"), std::nullopt, badSignature},
      {"over https, a good certificate", itest::NginxTlsUrl(itest::TlsServer::kGood, tls), 7, {}},
  };
  for (const itest::RefusedCertificate& c : itest::RefusedCertificates())
    // A refusal is tried again until the deadline: a short one keeps the row short.
    cases.push_back({"over https, " + win::WideToUtf8(c.reason),
                     itest::NginxTlsUrl(c.server, tls),
                     std::nullopt,
                     {L"Lỗi khi kết nối: " + c.Error() + L". Hãy báo cho admin để xử lý nhé (1)."},
                     3000});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ULONGLONG start = ::GetTickCount64();
    const std::optional<update::ReleaseRecord> record = Accept(publisher, c.url, c.totalMs);
    EXPECT_EQ(record ? std::optional<uint64_t>(record->number) : std::nullopt, c.taken);
    EXPECT_EQ(messages_, c.messages);
    // Each read may wait 15 s: a refusal that took that long waited for nothing.
    EXPECT_LT(::GetTickCount64() - start, 8000u);
  }
  EXPECT_EQ(update::HighestRelease(kInstall), 7u) << "the highest accepted number is kept";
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

// Before a run, a server that cannot be reached, or that takes the request
// and never answers, is told as the digest's fetch tells it, with the same
// IPv6 offer, and the window is unlocked; a stall is given up at the
// deadline, not after every attempt's own time-outs (three of 15 s for a
// server that keeps each request for 60 s).
TEST_F(ReleaseFetch, NoAnswerIsToldAsAConnectionErrorBeforeARun) {
  const update::Publisher publisher(testfiles::SigningKey::Generate().PublicKeyText());
  const itest::ClosedPort closed;
  const struct {
    const char* what;
    std::wstring url;
    int error;
  } cases[] = {
      {"a closed port", L"http://127.0.0.1:" + std::to_wstring(closed.port()) + L"/m.json",
       WSAECONNREFUSED},
      {"a stalling server", FaultUrl(L"/stall/60/m.json"), WSAETIMEDOUT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    itest::RecordingDisplay display;
    const ULONGLONG start = ::GetTickCount64();
    EXPECT_FALSE(update::AcceptReleaseForRun(publisher, c.url, L"m.json", display, 2000));
    const ULONGLONG took = ::GetTickCount64() - start;
    EXPECT_EQ(display.calls,
              (std::vector<std::wstring>{
                  L"message: Lỗi khi kết nối: " + win::SystemErrorText(c.error) +
                      L". Hãy báo cho admin để xử lý nhé (1).",
                  L"ask: Không thể kết nối sau 30 lần thử. Có thể do xung đột IPv6.\n\nHệ thống "
                  L"phát hiện IPv6 đang được bật.\nBạn có muốn tắt IPv6 để cải thiện kết "
                  L"nối?\n\nLưu ý: Sau khi tắt IPv6, ứng dụng sẽ khởi động lại.",
                  L"release refused"}));
    EXPECT_GE(took, 1500u);  // it did wait for the server
    EXPECT_LT(took, 12000u);
  }
}

}  // namespace
