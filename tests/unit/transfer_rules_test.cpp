// Sizes, progress texts and local paths: the pure rules of the transfer engine.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "net/download.h"
#include "net/local_check.h"
#include "net/progress.h"
#include "net/size_text.h"

namespace {

const net::NumberFormat kPointComma{L",", L"."};
const net::NumberFormat kCommaPoint{L".", L","};

TEST(FormatSize, EveryBoundaryWithBothSeparatorStyles) {
  struct Case {
    int64_t bytes;
    const wchar_t* pointComma;
    const wchar_t* commaPoint;
  } cases[] = {
      {0, L"0 Byte", L"0 Byte"},
      {512, L"512 Byte", L"512 Byte"},
      {1023, L"1023 Byte", L"1023 Byte"},
      {1024, L"1.0 KB", L"1,0 KB"},
      {1536, L"1.5 KB", L"1,5 KB"},
      {1048575, L"1,024.0 KB", L"1.024,0 KB"},
      {1048576, L"1.0 MB", L"1,0 MB"},
      {5242880, L"5.0 MB", L"5,0 MB"},
      {1073741823, L"1,024.0 MB", L"1.024,0 MB"},
      {1073741824, L"1.0 GB", L"1,0 GB"},
      {int64_t{3000} * 1073741824, L"3,000.0 GB", L"3.000,0 GB"},
      {-5, L"-5 Byte", L"-5 Byte"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(net::FormatSize(c.bytes, kPointComma), c.pointComma) << c.bytes;
    EXPECT_EQ(net::FormatSize(c.bytes, kCommaPoint), c.commaPoint) << c.bytes;
  }
}

TEST(FormatNumber, GroupsAndRounds) {
  EXPECT_EQ(net::FormatNumber(0, 2, kPointComma), L"0.00");
  EXPECT_EQ(net::FormatNumber(1234567.891, 2, kPointComma), L"1,234,567.89");
  EXPECT_EQ(net::FormatNumber(999.999, 2, kPointComma), L"1,000.00");
  EXPECT_EQ(net::FormatNumber(-1.0 / 1048576, 2, kPointComma), L"0.00");  // no "-0.00"
  EXPECT_EQ(net::FormatNumber(-2.5, 1, net::NumberFormat{L" ", L","}), L"-2,5");
}

constexpr int64_t kSecond = 1000000000;
constexpr int64_t kMB = 1048576;

// Feeds reports like a transfer would, applying the caller's half of the
// contract (storing the clock when a text was shown).
struct Transfer {
  net::ProgressState state;
  int64_t clock = kSecond * 100;
  net::ProgressView Report(int64_t total, int64_t current, int64_t elapsedSeconds = 0) {
    net::ProgressView view = net::NextProgress(state, total, current, clock, elapsedSeconds, kPointComma);
    if (view.text) state.lastTextUpdate = clock;
    return view;
  }
};

TEST(Progress, FirstSecondThenThrottledThenCompletionAtOnce) {
  Transfer t;
  auto v = t.Report(120 * kMB, 0);
  EXPECT_EQ(v.percent, 0);
  EXPECT_EQ(v.text, L"Tốc độ: đang tính... | 0.00/120.00 MB");
  t.clock += kSecond / 2;
  v = t.Report(120 * kMB, 3 * kMB + kMB / 2);
  EXPECT_EQ(v.percent, 2);
  EXPECT_FALSE(v.text);  // within the second: the bar only
  t.clock += kSecond / 2;
  v = t.Report(120 * kMB, 3 * kMB + kMB / 2, 2);
  EXPECT_EQ(v.text, L"Tốc độ: 1.75 MB/s | 3.50/120.00 MB");
  t.clock += kSecond / 10;
  v = t.Report(120 * kMB, 120 * kMB, 3);
  EXPECT_EQ(v.percent, 100);
  EXPECT_EQ(v.text, L"Tốc độ: Hoàn tất | 120.00/120.00 MB");
  t.clock += kSecond / 10;
  v = t.Report(120 * kMB, 120 * kMB, 3);
  EXPECT_FALSE(v.text);  // completion is not shown twice within the second
}

TEST(Progress, SlowTransfersKeepCalculating) {
  Transfer t;
  t.Report(10 * kMB, 0);
  t.clock += kSecond;
  // 40 KB/s over 10 s is under 0.05 MB/s.
  EXPECT_EQ(t.Report(10 * kMB, 400 * 1024, 10).text, L"Tốc độ: đang tính... | 0.39/10.00 MB");
}

TEST(Progress, MoreBytesThanAnnouncedStayAtHundred) {
  Transfer t;
  t.Report(1000, 0);
  EXPECT_EQ(t.Report(1000, 5000).percent, 100);
}

TEST(Progress, TwoFilesOfTheSameSizeShareTheState) {
  Transfer t;
  t.Report(2 * kMB, 0);
  t.clock += kSecond / 10;
  EXPECT_TRUE(t.Report(2 * kMB, 2 * kMB).text);  // first file completes
  t.clock += kSecond / 10;
  // The second file's first report is not 0 bytes and has the same total:
  // nothing resets, so its completion text is not shown here.
  EXPECT_FALSE(t.Report(2 * kMB, kMB).text);
  t.clock += kSecond / 10;
  EXPECT_FALSE(t.Report(2 * kMB, 2 * kMB).text);
}

TEST(Progress, UnknownOrZeroTotalNeverCompletes) {
  for (int64_t total : {int64_t{-1}, int64_t{0}}) {
    Transfer t;
    auto v = t.Report(total, 0);
    EXPECT_EQ(v.percent, 0);
    t.clock += kSecond;
    v = t.Report(total, 3 * kMB, 1);
    EXPECT_EQ(v.percent, 0);
    ASSERT_TRUE(v.text);
    EXPECT_EQ(v.text->find(L"Hoàn tất"), std::wstring::npos) << total;
    EXPECT_NE(v.text->find(L"3.00/0.00 MB"), std::wstring::npos) << *v.text;  // never "-0.00"
  }
}

// What a download's display was handed, call by call.
struct RecordingDisplay final : net::DownloadDisplay {
  struct Call {
    int percent;
    std::optional<std::wstring> text;
  };
  std::vector<Call> calls;
  void ShowFileProgress(int percent, const std::optional<std::wstring>& speedLine) override {
    calls.push_back({percent, speedLine});
  }
  void ShowMessage(const std::wstring&) override {}
};

// TransferProgress::Report on the real clocks: it keeps its own throttle
// state, which the pure tests above only stand in for.
TEST(TransferProgress, HandsOverTheBarOnChangeAndTheTextOnceASecond) {
  RecordingDisplay display;
  net::TransferProgress progress(kPointComma);
  progress.MarkStart();
  // A burst of reports takes microseconds, well within one second.
  for (int64_t half = 0; half <= 20; ++half) progress.Report(100 * kMB, half * kMB / 2, display);
  ASSERT_EQ(display.calls.size(), 11u);  // 0 % to 10 %: only the changes
  EXPECT_EQ(display.calls[0].text, L"Tốc độ: đang tính... | 0.00/100.00 MB");
  for (size_t i = 0; i < display.calls.size(); ++i) {
    EXPECT_EQ(display.calls[i].percent, static_cast<int>(i));
    if (i > 0) {
      EXPECT_FALSE(display.calls[i].text) << i;
    }
  }

  // A second later the same bar brings the text again, with the speed.
  ::Sleep(1200);
  display.calls.clear();
  progress.Report(100 * kMB, 10 * kMB, display);
  ASSERT_EQ(display.calls.size(), 1u);
  ASSERT_TRUE(display.calls[0].text);
  EXPECT_EQ(display.calls[0].text->rfind(L"Tốc độ: ", 0), 0u);
  EXPECT_NE(display.calls[0].text->find(L" MB/s | 10.00/100.00 MB"), std::wstring::npos) << *display.calls[0].text;
  progress.Report(100 * kMB, 10 * kMB, display);
  EXPECT_EQ(display.calls.size(), 1u);  // nothing changed, nothing handed over

  // Completion is shown at once, within the second.
  progress.Report(100 * kMB, 100 * kMB, display);
  ASSERT_EQ(display.calls.size(), 2u);
  EXPECT_EQ(display.calls[1].percent, 100);
  EXPECT_EQ(display.calls[1].text, L"Tốc độ: Hoàn tất | 100.00/100.00 MB");
}

TEST(EntryLocalPath, PlacesEntriesBelowTheBase) {
  struct Case {
    const wchar_t* name;
    const wchar_t* path;
    const wchar_t* expected;
  } cases[] = {
      {L"a.pak", L"/", L"C:\\g\\a.pak"},
      {L"a.pak", L"", L"C:\\g\\a.pak"},
      {L"a.pak", L"/data/", L"C:\\g\\data\\a.pak"},
      {L"a.pak", L"/data/maps/", L"C:\\g\\data\\maps\\a.pak"},
      {L"a.pak", L"/data", L"C:\\g\\dataa.pak"},  // no separator is added
      {L"...a", L"/", L"C:\\g\\...a"},
  };
  for (const Case& c : cases) {
    ManifestEntry e;
    e.name = c.name;
    e.path = c.path;
    EXPECT_EQ(net::EntryLocalPath(e, L"C:\\g"), c.expected) << c.name << " " << c.path;
  }
}

TEST(EntryLocalPath, RefusesEveryWayOut) {
  struct Case {
    const wchar_t* name;
    const wchar_t* path;
  } cases[] = {
      {L"a.pak", L"/../"},        {L"a.pak", L"/data/../../"}, {L"..", L"/"},
      {L"../a.pak", L"/"},        {L"..\\a.pak", L"/"},         {L"a.pak", L"\\..\\"},
      {L"a.pak", L"/.../"},       {L"a.pak", L"/. ./"},         {L"a.pak", L"C:/x/"},
      {L"C:\\x.exe", L""},        {L"a.pak:stream", L"/"},       {L"a.pak", L"data/"},
      {L"a.pak", L"../"},         {L"", L"/"},
  };
  for (const Case& c : cases) {
    ManifestEntry e;
    e.name = c.name;
    e.path = c.path;
    EXPECT_EQ(net::EntryLocalPath(e, L"C:\\g"), L"") << c.name << " " << c.path;
    EXPECT_FALSE(net::NeedsUpdate(e, L"C:\\g", true)) << c.name << " " << c.path;
  }
}

}  // namespace
