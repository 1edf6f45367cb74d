// StartDownload against nginx and the fault server, on real files: every
// outcome checked by its message, the temporary file and the file at `path`.
#include "transfer/download.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "digests.h"
#include "servers.h"
#include "test_files.h"
#include "transfer/download_connection.h"
#include "user_proxy_settings.h"
#include "win/error.h"
#include "win/handles.h"
#include "win/strings.h"

namespace {

using itest::FaultUrl;
using itest::NginxUrl;

struct RecordingDisplay final : net::DownloadDisplay {
  std::vector<int> percents;
  std::vector<std::wstring> speedLines;
  std::vector<std::wstring> messages;
  void ShowFileProgress(int percent, const std::optional<std::wstring>& speedLine) override {
    percents.push_back(percent);
    if (speedLine) speedLines.push_back(*speedLine);
  }
  void ShowMessage(const std::wstring& text) override { messages.push_back(text); }
};

class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = L"C:\\vdtest_download";
    Clear(dir_);
    ::CreateDirectoryW(dir_.c_str(), nullptr);
  }
  void TearDown() override { Clear(dir_); }

  static void Clear(const std::wstring& dir) { testfiles::RemoveTree(dir); }
  static void WriteFile(const std::wstring& path, const std::string& bytes) {
    ASSERT_TRUE(testfiles::WriteBytes(path, bytes));
  }
  static std::string ReadFile(const std::wstring& path) { return testfiles::ReadBytes(path); }

  // Every name in the test folder: a failure leaves no temporary file of any
  // name, however the download makes and swaps its files.
  std::set<std::wstring> Listing(const std::wstring& folder = L"") const {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found;
    win::FindHandle find(
        ::FindFirstFileW(((folder.empty() ? dir_ : folder) + L"\\*").c_str(), &found));
    if (!find) return names;
    do
      if (found.cFileName != std::wstring(L".") && found.cFileName != std::wstring(L".."))
        names.insert(found.cFileName);
    while (::FindNextFileW(find.get(), &found));
    return names;
  }

  bool Run(const std::wstring& path, const std::wstring& url, net::DownloadOptions options = {}) {
    return net::StartDownload(path, url, 0, progress_, display_, nullptr, options);
  }

  std::wstring dir_;
  net::TransferProgress progress_{net::NumberFormat{L",", L"."}};
  RecordingDisplay display_;
};

TEST_F(Download, ReplacesTheFileAndCreatesMissingFolders) {
  const std::string body = itest::Pattern(0, 3 * 1048576 + 7);
  itest::PutWwwFile("dl/game.pak", body);
  const std::wstring path = dir_ + L"\\data\\maps\\game.pak";
  for (int round = 0; round < 2; ++round) {  // first into new folders, then over the old file
    display_ = {};
    ASSERT_TRUE(Run(path, NginxUrl(L"/dl/game.pak")));
    EXPECT_EQ(ReadFile(path), body);
    EXPECT_TRUE(display_.messages.empty());
    ASSERT_FALSE(display_.percents.empty());
    EXPECT_EQ(display_.percents.front(), 0);
    EXPECT_EQ(display_.percents.back(), 100);
    EXPECT_EQ(display_.speedLines.back(), L"Tốc độ: Hoàn tất | 3.00/3.00 MB");
  }
  EXPECT_EQ(Listing(dir_ + L"\\data\\maps"), std::set<std::wstring>{L"game.pak"});
}

TEST_F(Download, DoubleSlashesAndLeftoverTemporaryFiles) {
  itest::PutWwwFile("dl/small.bin", "fresh bytes");
  ::CreateDirectoryW((dir_ + L"\\a").c_str(), nullptr);
  WriteFile(dir_ + L"\\a\\small.bin.tmp", "leftover of an interrupted run, longer than the file");
  ASSERT_TRUE(Run(dir_ + L"//a//small.bin", NginxUrl(L"/dl/small.bin")));
  EXPECT_EQ(ReadFile(dir_ + L"\\a\\small.bin"), "fresh bytes");
  EXPECT_EQ(Listing(dir_ + L"\\a"), std::set<std::wstring>{L"small.bin"});
}

TEST_F(Download, EveryFailureKeepsTheOldFileAndSaysWhy) {
  struct Case {
    std::wstring url;
    std::wstring message;  // exact; or a prefix when `prefixOnly`
    bool prefixOnly;
    net::DownloadTimeouts timeouts;
  } cases[] = {
      {NginxUrl(L"/dl/missing.bin"),
       L"Lỗi tải file: HTTP/1.1 404 Not Found\nURL: " + NginxUrl(L"/dl/missing.bin"),
       false,
       {}},
      {FaultUrl(L"/head204/x"),
       L"Lỗi tải file: HTTP 204\nURL: " + FaultUrl(L"/head204/x"),
       false,
       {}},
      {FaultUrl(L"/redirect"),
       L"Lỗi tải file: HTTP/1.1 302 Found\nURL: " + FaultUrl(L"/redirect"),
       false,
       {}},
      {FaultUrl(L"/nolength/100"),
       L"Lỗi: File rỗng hoặc không xác định được kích thước\nURL: " + FaultUrl(L"/nolength/100"),
       false,
       {}},
      {FaultUrl(L"/empty"),
       L"Lỗi: File rỗng hoặc không xác định được kích thước\nURL: " + FaultUrl(L"/empty"),
       false,
       {}},
      {FaultUrl(L"/long/100/200"),
       L"Lỗi: Kích thước file tải về không đúng\nMong đợi: 100 bytes\nThực tế: 200 bytes",
       false,
       {}},
      // Above 2 GiB the sizes stay exact (announced by the server, not sent).
      {FaultUrl(L"/announce/3000000000"),
       L"Lỗi: Kích thước file tải về không đúng\nMong đợi: 3000000000 bytes\nThực tế: 16 bytes",
       false,
       {}},
      {FaultUrl(L"/short/1000/500"), L"Lỗi tải file: ", true, {}},
      // Cut short once the file has gone to the disk in the background.
      {FaultUrl(L"/short/50000000/40000000"), L"Lỗi tải file: ", true, {}},
      {FaultUrl(L"/drop/100000"), L"Lỗi tải file: ", true, {}},
      {FaultUrl(L"/stallbody/1000/3"), L"Lỗi tải file: ", true, {5000, 1000}},
      // One byte every 100 ms passes any read time-out; the rate floor
      // (here 1 KiB/s over 1.5 s, not a minute) ends it with a time-out.
      {FaultUrl(L"/drip/100/1000"),
       L"Lỗi tải file: " + win::SystemErrorText(WSAETIMEDOUT) + L"\nURL: " +
           FaultUrl(L"/drip/100/1000"),
       false,
       {5000, 1000, {1024, 1500}}},
      {L"ftp://127.0.0.1/x.bin", L"Lỗi tải file: ", true, {}},
  };
  const std::wstring path = dir_ + L"\\kept.bin";
  for (const Case& c : cases) {
    WriteFile(path, "old bytes");
    display_ = {};
    net::DownloadOptions options;
    options.timeouts = c.timeouts;
    EXPECT_FALSE(Run(path, c.url, options)) << c.url;
    ASSERT_EQ(display_.messages.size(), 1u) << c.url;
    const std::wstring& shown = display_.messages[0];
    if (c.prefixOnly) {
      EXPECT_EQ(shown.rfind(c.message, 0), 0u) << shown;
      EXPECT_NE(shown.find(L"\nURL: " + c.url), std::wstring::npos) << shown;
      EXPECT_GT(shown.size(), c.message.size() + c.url.size() + 6) << "no error text: " << shown;
    } else {
      EXPECT_EQ(shown, c.message);
    }
    EXPECT_EQ(ReadFile(path), "old bytes") << c.url;
    EXPECT_EQ(Listing(), std::set<std::wstring>{L"kept.bin"}) << c.url;
  }
}

// A body that runs on past the length its HEAD announced is stopped at
// once: no more than one read past that length comes in, none of it past
// the length reaches the disk, and the old file stays.
TEST_F(Download, ABodyPastItsAnnouncedLengthIsStoppedAtOnce) {
  const std::wstring prefix =
      L"Lỗi: Kích thước file tải về không đúng\nMong đợi: 5000 bytes\nThực tế: ";
  const std::wstring path = dir_ + L"\\kept.bin";
  for (const wchar_t* url :
       {L"/long/5000/50000000", L"/endless/5000", L"/endless/5000/1000000000000"}) {
    SCOPED_TRACE(win::WideToUtf8(url));
    WriteFile(path, "old bytes");
    display_ = {};
    EXPECT_FALSE(Run(path, FaultUrl(url)));
    ASSERT_EQ(display_.messages.size(), 1u);
    const std::wstring& shown = display_.messages[0];
    ASSERT_EQ(shown.rfind(prefix, 0), 0u) << win::WideToUtf8(shown);
    const long long received = std::stoll(shown.substr(prefix.size()));
    EXPECT_GT(received, 5000);
    EXPECT_LE(received, 5000 + (1 << 20));  // the client reads at most 1 MiB at a time
    EXPECT_EQ(shown.substr(prefix.size() + std::to_wstring(received).size()), L" bytes");
    EXPECT_EQ(ReadFile(path), "old bytes");
    EXPECT_EQ(Listing(), std::set<std::wstring>{L"kept.bin"});
  }
}

// A caller that knows the size refuses a HEAD that announces another one
// before the GET; without a required size the same answers download.
TEST_F(Download, ARequiredSizeRefusesAnotherAnnouncedSize) {
  itest::PutWwwFile("dl/sized.bin", itest::Pattern(0, 100));
  const std::wstring url = NginxUrl(L"/dl/sized.bin");
  const std::wstring path = dir_ + L"\\kept.bin";
  struct Case {
    std::optional<int64_t> required;
    std::wstring callersMessage;
    std::wstring shown;  // empty: the download succeeds
  } cases[] = {
      {99, L"",
       L"Lỗi: Kích thước file trên máy chủ không đúng\nMong đợi: 99 bytes\nMáy chủ báo: "
       L"100 bytes\nURL: " +
           url},
      {101, L"the caller's own words", L"the caller's own words"},
      {100, L"", L""},
      {std::nullopt, L"", L""},
  };
  for (const Case& c : cases) {
    WriteFile(path, "old bytes");
    display_ = {};
    net::DownloadOptions options;
    options.requiredSize = c.required;
    options.requiredSizeMessage = c.callersMessage;
    EXPECT_EQ(Run(path, url, options), c.shown.empty());
    EXPECT_EQ(ReadFile(path), c.shown.empty() ? itest::Pattern(0, 100) : "old bytes");
    EXPECT_EQ(Listing(), std::set<std::wstring>{L"kept.bin"});
    EXPECT_EQ(display_.messages,
              c.shown.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.shown});
  }
  // Refused on the HEAD alone: a GET here would bring 16 bytes, not the 3 GB announced.
  display_ = {};
  net::DownloadOptions sixteen;
  sixteen.requiredSize = 16;
  WriteFile(path, "old bytes");
  EXPECT_FALSE(Run(path, FaultUrl(L"/announce/3000000000"), sixteen));
  EXPECT_EQ(display_.messages, std::vector<std::wstring>{net::WrongAnnouncedSizeText(
                                   16, 3000000000, FaultUrl(L"/announce/3000000000"))});
  EXPECT_EQ(ReadFile(path), "old bytes");
}

// What stands at the target and may not be replaced: it stays exactly as it
// was, the user is told, and no temporary file is left.
TEST_F(Download, ATargetThatMayNotBeReplacedStays) {
  itest::PutWwwFile("dl/target.bin", "new bytes");
  const std::wstring path = dir_ + L"\\target.bin";
  const std::wstring inside = path + L"\\inside.txt";
  struct Case {
    const char* what;
    std::function<void()> make;
    std::function<void()> check;
    bool held = false;  // open in another handle without delete sharing meanwhile
  } cases[] = {
      {"held open without delete sharing", [&] { WriteFile(path, "old bytes"); },
       [&] { EXPECT_EQ(ReadFile(path), "old bytes"); }, true},
      {"read-only",
       [&] {
         WriteFile(path, "old bytes");
         ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
       },
       [&] { EXPECT_EQ(ReadFile(path), "old bytes"); }},
      {"a folder",
       [&] {
         ::CreateDirectoryW(path.c_str(), nullptr);
         WriteFile(inside, "a file of the folder");
       },
       [&] { EXPECT_EQ(ReadFile(inside), "a file of the folder"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    win::FileHandle holder;
    if (c.held)
      holder.reset(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    display_ = {};
    EXPECT_FALSE(Run(path, NginxUrl(L"/dl/target.bin")));
    EXPECT_EQ(display_.messages, std::vector<std::wstring>{L"Lỗi: Không thể xóa file cũ: " + path});
    holder.reset();
    c.check();
    EXPECT_EQ(Listing(), std::set<std::wstring>{L"target.bin"});
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    testfiles::RemoveTree(path);
    ::DeleteFileW(path.c_str());
  }
}

// A download its caller refuses once complete replaces nothing and leaves
// no temporary file; the caller speaks for itself.
TEST_F(Download, ARefusedDownloadReplacesNothing) {
  itest::PutWwwFile("dl/refused.bin", "new bytes");
  const std::wstring path = dir_ + L"\\refused.bin";
  WriteFile(path, "old bytes");
  std::string looked;
  const net::AcceptDownload refuse = [&](const std::wstring& temporary) {
    looked = ReadFile(temporary);
    return false;
  };
  EXPECT_FALSE(
      net::StartDownload(path, NginxUrl(L"/dl/refused.bin"), 0, progress_, display_, refuse));
  EXPECT_EQ(looked, "new bytes");  // complete, before anything was replaced
  EXPECT_TRUE(display_.messages.empty());
  EXPECT_EQ(ReadFile(path), "old bytes");
  EXPECT_EQ(Listing(), std::set<std::wstring>{L"refused.bin"});
}

// A file that must have a digest lands only with it: one that differs is
// fetched once more, HEAD and all, asking the caches on the way to check with
// the origin, and then replaces nothing. Without a digest it lands as sent.
TEST_F(Download, AFileLandsOnlyWithTheDigestItMustHave) {
  const std::string body = itest::Pattern(0, 300000);
  const std::string got = " 200 " + std::to_string(body.size());
  const struct {
    const char* name;
    std::string md5;
    bool lands;
    std::vector<std::string> requests;  // after the path
  } cases[] = {
      {"the digest it must have", testfiles::Md5Hex(body), true, {"HEAD 200 0", "GET" + got}},
      {"no digest to match", "", true, {"HEAD 200 0", "GET" + got}},
      {"another digest",
       testfiles::Md5Hex("other bytes"),
       false,
       {"HEAD 200 0", "GET" + got, "HEAD 200 0 max-age=0", "GET" + got + " max-age=0"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string served = "/digest/f" + std::to_string(n++) + ".bin";
    itest::PutWwwFile(served.substr(1), body);
    const std::wstring path = dir_ + L"\\f.bin";
    WriteFile(path, "old bytes");
    display_ = {};
    net::DownloadOptions options;
    options.md5 = win::Utf8ToWide(c.md5);
    options.wrongDigestMessage = L"wrong digest";
    EXPECT_EQ(Run(path, NginxUrl(win::Utf8ToWide(served)), options), c.lands) << c.name;
    EXPECT_EQ(display_.messages,
              c.lands ? std::vector<std::wstring>{} : std::vector<std::wstring>{L"wrong digest"})
        << c.name;
    EXPECT_TRUE(ReadFile(path) == (c.lands ? body : "old bytes")) << c.name;
    EXPECT_EQ(Listing(), std::set<std::wstring>{L"f.bin"}) << c.name;
    std::vector<std::string> expected;
    for (const std::string& request : c.requests) {
      const size_t space = request.find(' ');
      expected.push_back(request.substr(0, space) + " " + served + request.substr(space));
    }
    EXPECT_EQ(itest::RequestsFor(served), expected) << c.name;
  }
}

// The new file takes the old one's place in one step: when that step is
// refused (here the temporary file is held open without delete sharing, so
// it cannot move), the old file is still there, whole. A download that
// deleted the old file before moving the new one would lose it every time.
TEST_F(Download, AMoveThatFailsLeavesTheOldFileWhole) {
  itest::PutWwwFile("dl/swap.bin", "new bytes");
  const std::wstring path = dir_ + L"\\swap.bin";
  const std::string old = itest::Pattern(0, 100000);
  WriteFile(path, old);
  win::FileHandle held;
  const net::AcceptDownload hold = [&](const std::wstring& temporary) {
    held.reset(::CreateFileW(temporary.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(held);
  };
  EXPECT_FALSE(net::StartDownload(path, NginxUrl(L"/dl/swap.bin"), 0, progress_, display_, hold));
  EXPECT_TRUE(held) << "the accept hook could not open the temporary file";
  held.reset();
  EXPECT_EQ(display_.messages,
            std::vector<std::wstring>{L"Lỗi: Không thể di chuyển file tạm thời (Error " +
                                      std::to_wstring(ERROR_SHARING_VIOLATION) + L")\nTừ: " + path +
                                      L".tmp\nĐến: " + path});
  EXPECT_TRUE(ReadFile(path) == old) << "the old file is not whole";
}

TEST_F(Download, AFolderThatCannotBeMadeIsReported) {
  itest::PutWwwFile("dl/x.bin", "x");
  // Tens of thousands of levels, as a hostile manifest may ask, below a file
  // that stands where the first folder should be: made level by level from
  // the top, they fail at once, and nothing goes deep into the stack.
  WriteFile(dir_ + L"\\blocker", "a file, not a folder");
  std::wstring deep = dir_ + L"\\blocker";
  for (int i = 0; i < 60000; ++i) deep += L"\\d";
  for (const std::wstring& path : {std::wstring(L"Q:\\nowhere\\x.bin"), deep + L"\\x.bin"}) {
    display_ = {};
    EXPECT_FALSE(Run(path, NginxUrl(L"/dl/x.bin")));
    ASSERT_EQ(display_.messages.size(), 1u);
    EXPECT_EQ(display_.messages[0].rfind(L"Lỗi tạo thư mục: ", 0), 0u) << display_.messages[0];
  }
}

// Three files one after another over one handed-on connection: each GET
// goes right behind its HEAD on the kept connection, and a HEAD's answer
// that ends the download or the connection drops the GET behind it unread
// with the connection. What is shown and written is what the same three
// downloads show and write each with a client of its own.
TEST_F(Download, AHandedOnConnectionSendsEachGetBehindItsHead) {
  const struct {
    const char* name;
    bool secure;
    bool proxied;           // through the user's fixed proxy
    const wchar_t* middle;  // the second file; the others are kept answers
    std::optional<int64_t> required;
    std::string carriers;  // "METHOD connection.sequence", connections counted from 1
  } cases[] = {
      {"kept answers",
       false,
       false,
       L"/keep/pattern/2000",
       {},
       "HEAD 1.1 GET 1.2 HEAD 1.3 GET 1.4 HEAD 1.5 GET 1.6"},
      {"over https",
       true,
       false,
       L"/keep/pattern/2000",
       {},
       "HEAD 1.1 GET 1.2 HEAD 1.3 GET 1.4 HEAD 1.5 GET 1.6"},
      {"through a proxy",
       false,
       true,
       L"/dl/handed2000.bin",
       {},
       "HEAD 1.1 GET 1.2 HEAD 1.3 GET 1.4 HEAD 1.5 GET 1.6"},
      {"a size the entry refuses", false, false, L"/keep/pattern/2000", 1999,
       "HEAD 1.1 GET 1.2 HEAD 1.3 GET 1.4 HEAD 2.1 GET 2.2"},
      {"a size the entry refuses, through a proxy", false, true, L"/dl/handed2000.bin", 1999,
       "HEAD 1.1 GET 1.2 HEAD 1.3 GET 1.4 HEAD 2.1 GET 2.2"},
      {"an error status",
       false,
       false,
       L"/keep/status/404",
       {},
       "HEAD 1.1 GET 1.2 HEAD 1.3 GET 1.4 HEAD 2.1 GET 2.2"},
      {"Connection: close after the HEAD",
       false,
       false,
       L"/keep/closing/2000",
       {},
       "HEAD 1.1 GET 1.2 HEAD 1.3 GET 1.4 GET 2.1 HEAD 3.1 GET 3.2"},
      {"HTTP/1.0 after the HEAD",
       false,
       false,
       L"/keep/http10/2000",
       {},
       "HEAD 1.1 GET 1.2 HEAD 1.3 GET 1.4 GET 2.1 HEAD 3.1 GET 3.2"},
  };
  for (int size : {1000, 2000, 3000})
    itest::PutWwwFile("dl/handed" + std::to_string(size) + ".bin", itest::Pattern(0, size));
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<itest::UserProxySettings> proxy;
    if (c.proxied)
      proxy.emplace(itest::kProxyFixed, "127.0.0.1:" + std::to_string(itest::ProxyPort()), "");
    struct Seen {
      std::vector<bool> results;
      std::vector<std::wstring> messages;
      std::vector<std::string> files;
    };
    std::string tag;
    const auto runAll = [&](net::DownloadConnection* connection) {
      tag = "?handed=" + std::to_string(row++) + "." + itest::RunMark();
      const std::wstring wideTag = win::Utf8ToWide(tag);
      // The test proxy waits for its origin's close, which nginx gives and
      // the fault server's kept answers do not.
      const std::wstring paths[] = {c.proxied ? L"/dl/handed1000.bin" : L"/keep/pattern/1000",
                                    c.middle,
                                    c.proxied ? L"/dl/handed3000.bin" : L"/keep/pattern/3000"};
      Seen seen;
      display_ = {};
      for (int i = 0; i < 3; ++i) {
        net::DownloadOptions options;
        options.connection = connection;
        options.timeouts.readMs = 5000;
        if (i == 1) options.requiredSize = c.required;
        const std::wstring url = c.secure    ? itest::FaultTlsUrl(paths[i] + wideTag)
                                 : c.proxied ? NginxUrl(paths[i] + wideTag)
                                             : FaultUrl(paths[i] + wideTag);
        // Each a real URL of its own in the messages: the tag differs between the two runs.
        const std::wstring path = dir_ + L"\\f" + std::to_wstring(i) + L".bin";
        seen.results.push_back(Run(path, url, options));
        seen.files.push_back(ReadFile(path));
        ::DeleteFileW(path.c_str());
      }
      for (std::wstring message : display_.messages) {
        const size_t at = message.find(wideTag);
        if (at != std::wstring::npos) message.erase(at, wideTag.size());
        seen.messages.push_back(message);
      }
      EXPECT_EQ(Listing(), std::set<std::wstring>{});
      return seen;
    };
    const Seen alone = runAll(nullptr);
    net::DownloadConnection connection;
    const Seen handed = runAll(&connection);
    EXPECT_EQ(handed.results, alone.results);
    EXPECT_EQ(handed.messages, alone.messages);
    EXPECT_EQ(handed.files, alone.files);
    EXPECT_EQ(handed.files[2], itest::Pattern(0, 3000));
    proxy.reset();  // the proxy's own record is read from it directly
    // The connections that carried the requests: the proxy's from us, or the server's.
    std::vector<std::pair<long, std::string>> requests;
    if (c.proxied) {
      for (const std::string& line : itest::ProxySaw()) {
        std::istringstream fields(line);
        std::pair<long, std::string> request;
        std::string target;
        if (fields >> request.first >> request.second >> target &&
            target.find(tag) != std::string::npos)
          requests.push_back(request);
      }
    } else {
      for (const itest::FaultRequest& r : itest::FaultRequests(tag))
        requests.emplace_back(r.connection, r.method);
    }
    std::map<long, std::pair<int, int>> numbers;  // number, requests so far
    std::string carriers;
    for (const auto& [connection, method] : requests) {
      auto& [number, sequence] =
          numbers.emplace(connection, std::make_pair(static_cast<int>(numbers.size()) + 1, 0))
              .first->second;
      carriers += (carriers.empty() ? "" : " ") + method + " " + std::to_string(number) + "." +
                  std::to_string(++sequence);
    }
    EXPECT_EQ(carriers, c.carriers);
  }
}

}  // namespace
