// Sizes, progress texts and local paths: the pure rules of the transfer engine.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/minimum_rate.h"
#include "transfer/download.h"
#include "transfer/folder_walk.h"
#include "transfer/progress.h"
#include "transfer/size_text.h"
#include "update/local_check.h"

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
      {1280, L"1.3 KB", L"1,3 KB"},  // a tie (1.25) rounds away from zero
      {1536, L"1.5 KB", L"1,5 KB"},
      {1792, L"1.8 KB", L"1,8 KB"},
      {1047808, L"1,023.3 KB", L"1.023,3 KB"},
      {1048575, L"1,024.0 KB", L"1.024,0 KB"},
      {1048576, L"1.0 MB", L"1,0 MB"},
      {1310720, L"1.3 MB", L"1,3 MB"},
      {5242880, L"5.0 MB", L"5,0 MB"},
      {1073741823, L"1,024.0 MB", L"1.024,0 MB"},
      {1073741824, L"1.0 GB", L"1,0 GB"},
      {int64_t{9} * 268435456, L"2.3 GB", L"2,3 GB"},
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

TEST(FormatNumber, RoundsATieAwayFromZeroJudgedOnTheExactDouble) {
  struct Case {
    double value;
    int decimals;
    const wchar_t* text;
  } cases[] = {
      {0.125, 2, L"0.13"},
      {0.375, 2, L"0.38"},
      {0.625, 2, L"0.63"},
      {1023.875, 2, L"1,023.88"},
      {1.25, 1, L"1.3"},
      {-1.25, 1, L"-1.3"},
      {0.5, 0, L"1"},
      {2.5, 0, L"3"},
      {-0.5, 0, L"-1"},
      // No ties as the double holds them: 1.005 is 1.00499999..., 1.135 is 1.13500000...0089,
      // and the double just below 0.125 stays below.
      {1.005, 2, L"1.00"},
      {1.135, 2, L"1.14"},
      {0.12499999999999999, 2, L"0.12"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(net::FormatNumber(c.value, c.decimals, kPointComma), c.text)
        << c.value << " to " << c.decimals;
}

constexpr int64_t kSecond = 1000000000;
constexpr int64_t kMB = 1048576;

// Feeds reports like a transfer would, applying the caller's half of the
// contract (storing the clock when a text was shown).
struct Transfer {
  net::ProgressState state;
  int64_t clock = kSecond * 100;
  net::ProgressView Report(int64_t total, int64_t current, int64_t elapsedSeconds = 0) {
    net::ProgressView view =
        net::NextProgress(state, total, current, clock, elapsedSeconds, kPointComma);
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

TEST(Progress, SpeedAndSizesRoundATieLikeFormatSize) {
  Transfer t;
  const int64_t total = 4 * kMB + 5 * kMB / 8;  // 4.625 MB
  t.Report(total, 0);
  t.clock += kSecond;
  // 2.25 MB in 2 s is 1.125 MB/s.
  EXPECT_EQ(t.Report(total, 2 * kMB + kMB / 4, 2).text, L"Tốc độ: 1.13 MB/s | 2.25/4.63 MB");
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

TEST(Progress, TheBarIsHandedOverAtMostOncePerGap) {
  constexpr int64_t kGap = 50000000;
  constexpr int64_t kAt = kSecond * 100;  // the last hand-over's steady clock
  const struct {
    const char* name;
    int percent;
    bool text;
    int shownPercent;
    int64_t shownAt;
    int64_t now;
    int64_t gap;
    bool due;
  } cases[] = {
      {"a new percentage within the gap waits", 41, false, 40, kAt, kAt + kGap - 1, kGap, false},
      {"a new percentage once the gap is over", 41, false, 40, kAt, kAt + kGap, kGap, true},
      {"the same percentage never", 40, false, 40, kAt, kAt + 10 * kGap, kGap, false},
      {"a speed line at once", 40, true, 40, kAt, kAt + 1, kGap, true},
      {"the end of the bar at once", 100, false, 99, kAt, kAt + 1, kGap, true},
      {"no gap: every change", 41, false, 40, kAt, kAt, 0, true},
  };
  for (const auto& c : cases) {
    net::ProgressView view;
    view.percent = c.percent;
    if (c.text) view.text = L"Tốc độ: 1.00 MB/s | 1.00/2.00 MB";
    EXPECT_EQ(net::HandOverDue(view, c.shownPercent, c.shownAt, c.now, c.gap), c.due) << c.name;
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
  net::TransferProgress progress(kPointComma, 0);  // every change of the bar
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
  EXPECT_NE(display.calls[0].text->find(L" MB/s | 10.00/100.00 MB"), std::wstring::npos)
      << *display.calls[0].text;
  progress.Report(100 * kMB, 10 * kMB, display);
  EXPECT_EQ(display.calls.size(), 1u);  // nothing changed, nothing handed over

  // Completion is shown at once, within the second.
  progress.Report(100 * kMB, 100 * kMB, display);
  ASSERT_EQ(display.calls.size(), 2u);
  EXPECT_EQ(display.calls[1].percent, 100);
  EXPECT_EQ(display.calls[1].text, L"Tốc độ: Hoàn tất | 100.00/100.00 MB");
}

// Readings of one request, each (milliseconds since it began, bytes so far),
// against a floor of 1000 bytes/s judged over 10 s.
TEST(RateFloor, EndsOnlyAStretchBelowTheRate) {
  struct Reading {
    uint64_t atMs;
    uint64_t total;
  };
  struct Case {
    const char* name;
    std::vector<Reading> readings;
    size_t failsAt;  // index of the first refused reading; readings.size(): none
  } cases[] = {
      {"fast", {{100, 5'000'000}, {20'000, 9'000'000}}, 2},
      {"a drip, judged once a stretch is over", {{9'999, 9}, {10'000, 10}}, 1},
      {"exactly the rate", {{10'000, 10'000}, {20'000, 20'000}}, 2},
      {"one byte short of it", {{10'000, 9'999}}, 0},
      // A burst at first does not carry a later silence: each stretch counts alone.
      {"burst, then a drip", {{10'000, 1'000'000}, {20'001, 1'000'100}}, 1},
      // A reading late by a receive's time-out needs the rate over the whole stretch.
      {"late reading", {{24'000, 20'000}}, 0},
      {"late reading with enough", {{24'000, 24'000}, {34'000, 34'000}}, 2},
  };
  for (const Case& c : cases) {
    net::RateFloor floor({1000, 10'000}, 0);
    size_t refused = c.readings.size();
    for (size_t i = 0; i < c.readings.size() && refused == c.readings.size(); ++i)
      if (!floor.Keeps(c.readings[i].total, c.readings[i].atMs)) refused = i;
    EXPECT_EQ(refused, c.failsAt) << c.name;
  }
  // No floor, or a clock that went back, refuses nothing.
  net::RateFloor none({0, 10'000}, 0);
  EXPECT_TRUE(none.Keeps(0, 1'000'000));
  net::RateFloor back({1000, 10'000}, 50'000);
  EXPECT_TRUE(back.Keeps(0, 10'000));
}

// Within its gap a burst of reports moves the bar only at its start and its
// end; once the gap is over the next change goes at once. (A gap longer
// than the product's, so a busy machine cannot stretch the burst past it.)
TEST(TransferProgress, HoldsBackTheBarWithinTheGap) {
  constexpr DWORD kGapMs = 250;
  RecordingDisplay display;
  net::TransferProgress progress(kPointComma, int64_t{kGapMs} * 1000000);
  progress.MarkStart();
  for (int64_t mb = 0; mb < 50; ++mb) progress.Report(100 * kMB, mb * kMB, display);
  ASSERT_EQ(display.calls.size(), 1u);
  EXPECT_EQ(display.calls[0].percent, 0);
  ::Sleep(kGapMs + 10);
  progress.Report(100 * kMB, 50 * kMB, display);
  progress.Report(100 * kMB, 51 * kMB, display);
  progress.Report(100 * kMB, 100 * kMB, display);
  ASSERT_EQ(display.calls.size(), 3u);
  EXPECT_EQ(display.calls[1].percent, 50);
  EXPECT_FALSE(display.calls[1].text);
  EXPECT_EQ(display.calls[2].percent, 100);
  EXPECT_EQ(display.calls[2].text, L"Tốc độ: Hoàn tất | 100.00/100.00 MB");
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
      {L"data/a.pak", L"/", L"C:\\g\\data/a.pak"},
      {L"a.pak", L"/data//maps/",
       L"C:\\g\\data\\\\maps\\a.pak"},  // Windows reads "\\" inside as "\"
      // Near the refused forms below, but names Windows keeps as they are.
      {L"console.txt", L"/", L"C:\\g\\console.txt"},
      {L"nul1.txt", L"/", L"C:\\g\\nul1.txt"},
      {L"com10", L"/", L"C:\\g\\com10"},
      {L"com0.dat", L"/", L"C:\\g\\com0.dat"},
      {L"lpt\u2074", L"/", L"C:\\g\\lpt\u2074"},  // superscript four is no port digit
      {L"auxiliary.pak", L"/aux1/", L"C:\\g\\aux1\\auxiliary.pak"},
      {L"conin.txt", L"/prn_/", L"C:\\g\\prn_\\conin.txt"},
      {L"my nul.txt", L"/", L"C:\\g\\my nul.txt"},
      {L"a.b.c", L"/", L"C:\\g\\a.b.c"},
      {L".hidden", L"/.cfg/", L"C:\\g\\.cfg\\.hidden"},
      {L"a.pak", L"/C#/", L"C:\\g\\C#\\a.pak"},  // the path is no part of the URL
      {L"Nhạc nền.ogg", L"/âm thanh/", L"C:\\g\\âm thanh\\Nhạc nền.ogg"},
      {L"Trường Sơn.map", L"/bản đồ/Việt/", L"C:\\g\\bản đồ\\Việt\\Trường Sơn.map"},
  };
  for (const Case& c : cases) {
    ManifestEntry e;
    e.name = c.name;
    e.path = c.path;
    EXPECT_EQ(update::EntryLocalPath(e, L"C:\\g"), c.expected) << c.name << " " << c.path;
  }
}

TEST(EntryLocalPath, RefusesEveryUnsafeForm) {
  using namespace std::string_literals;
  struct Case {
    std::wstring name;
    std::wstring path;
  } cases[] = {
      // Out of the base folder.
      {L"a.pak", L"/../"},
      {L"a.pak", L"/data/../../"},
      {L"..", L"/"},
      {L"../a.pak", L"/"},
      {L"..\\a.pak", L"/"},
      {L"a.pak", L"\\..\\"},
      {L"a.pak", L"/.../"},
      {L"a.pak", L"/. ./"},
      {L"a.pak", L"C:/x/"},
      {L"C:\\x.exe", L""},
      {L"a.pak:stream", L"/"},
      {L"a.pak", L"data/"},
      {L"a.pak", L"../"},
      {L"", L"/"},
      {L"", L"/data/"},
      // Control characters, however the manifest wrote them: a NUL cuts the
      // path short at the first Win32 call.
      {L"evil.dll\0"s, L"/"},
      {L"evil.dll\0.txt"s, L""},
      {L"downloadconfig.json\0"s, L"/"},
      {L"a.pak", L"/data\0/"s},
      {L"a\tb.pak", L"/"},
      {L"a.pak\n", L"/"},
      {L"a.pak", L"/d\r/"},
      {L"a\x1F", L"/"},
      {L"a\x7F.pak", L"/"},
      {L"a\x85.pak", L"/"},
      {L"a\x9F", L"/"},
      // Device names, in any case, with an extension, in any segment.
      {L"NUL", L"/"},
      {L"nul", L""},
      {L"nul.txt", L"/"},
      {L"Con", L"/"},
      {L"aux", L"/"},
      {L"AUX.dat", L"/data/"},
      {L"prn.x", L"/"},
      {L"com1.tar.gz", L"/"},
      {L"COM9", L"/"},
      {L"lpt1", L"/"},
      {L"LpT9.log", L"/"},
      {L"com\u00B9", L"/"},
      {L"lpt\u00B3.txt", L"/"},
      {L"conin$", L"/"},
      {L"CONOUT$.txt", L"/"},
      {L"nul .txt", L"/"},
      {L"aux  .tar.gz", L"/"},
      {L"nul..txt", L"/"},
      {L"a.pak", L"/nul/"},
      {L"a.pak", L"/data/Com1.x/"},
      {L"l", L"/nu"},
      // UNC and device-namespace forms (two separators first).
      {L"x", L"\\\\host\\share\\"},
      {L"\\\\host\\share\\x", L"/"},
      {L"\\\\host\\share\\x", L""},
      {L"x", L"//host/share/"},
      {L"//host/share/x", L""},
      {L"/x", L"/"},
      {L"x", L"\\\\?\\UNC\\h\\s\\"},
      {L"x", L"\\\\.\\pipe\\"},
      {L"data/", L"/"},
      {L"a.pak", L"//"},
      // Trailing dots and blanks, which Windows drops.
      {L"player.cfg.", L"/"},
      {L"player.cfg ", L"/"},
      {L"a. ", L"/"},
      {L".", L"/"},
      {L"a.pak", L"/./"},
      {L"a.pak", L"/data /"},
      {L"x", L"/data /x/"},
      {L"a.pak", L"/data./"},
      // What ends the path of the name's URL: the server would send another file.
      {L"a#1.pak", L"/"},
      {L"a?1.pak", L"/data/"},
      {L"a.pak#", L""},
      {L"#", L"/"},
      {L"?v=2", L"/"},
  };
  for (const Case& c : cases) {
    ManifestEntry e;
    e.name = c.name;
    e.path = c.path;
    EXPECT_EQ(update::EntryLocalPath(e, L"C:\\g"), L"")
        << testing::PrintToString(c.name) << " " << testing::PrintToString(c.path);
    EXPECT_FALSE(update::NeedsUpdate(e, L"C:\\g", true)) << testing::PrintToString(c.name);
  }
}

// A download's folder is made level by level from the first one that can be
// made: a share's server or a drive is none.
TEST(FolderLevels, StartBelowWhatThePathStandsOn) {
  struct Case {
    const wchar_t* dir;
    std::vector<std::wstring> levels;
  } cases[] = {
      {L"C:\\Game\\data\\maps", {L"C:\\Game", L"C:\\Game\\data", L"C:\\Game\\data\\maps"}},
      {L"C:\\Game", {L"C:\\Game"}},
      {L"C:", {}},
      {L"C:\\", {}},
      {L"C:/Game/data", {L"C:/Game", L"C:/Game/data"}},
      {L"C:\\Game\\\\data", {L"C:\\Game", L"C:\\Game\\\\data"}},
      {L"C:Game", {L"C:Game"}},  // relative to the drive's current folder
      {L"data\\maps", {L"data", L"data\\maps"}},
      {L"\\Game\\data", {L"\\Game", L"\\Game\\data"}},
      // A share: neither the server nor the share is a folder to make.
      {L"\\\\server\\share\\Game\\data",
       {L"\\\\server\\share\\Game", L"\\\\server\\share\\Game\\data"}},
      {L"\\\\server\\share\\Game", {L"\\\\server\\share\\Game"}},
      {L"\\\\server\\share", {}},
      {L"//server/share/Game", {L"//server/share/Game"}},
      // The long and device forms stand on a drive, a volume or a share.
      {L"\\\\?\\C:\\Game\\data", {L"\\\\?\\C:\\Game", L"\\\\?\\C:\\Game\\data"}},
      {L"\\\\?\\C:\\", {}},
      {L"\\\\?\\UNC\\server\\share\\Game", {L"\\\\?\\UNC\\server\\share\\Game"}},
      {L"\\\\?\\unc\\server\\share", {}},
      {L"\\\\?\\Volume{5e1f}\\Game", {L"\\\\?\\Volume{5e1f}\\Game"}},
      {L"\\\\.\\C:\\Game", {L"\\\\.\\C:\\Game"}},
  };
  for (const Case& c : cases) {
    const std::wstring dir = c.dir;
    std::vector<std::wstring> levels;
    for (size_t length : net::FolderLevels(dir)) levels.push_back(dir.substr(0, length));
    EXPECT_EQ(levels, c.levels) << testing::PrintToString(dir);
  }
}

}  // namespace
