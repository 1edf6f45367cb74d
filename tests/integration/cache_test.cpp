// The game update run through real caches in front of nginx, the origin: a
// café's squid as the Wine user's proxy, in front of an origin that sets no
// cache headers (Debian's squid then guesses how long a file stays fresh),
// and an nginx CDN edge in front of an origin set up as the README's
// Deploying section says (tests/servers/squid.conf.in, edge.conf.in). What
// a run cost the origin is read from the origin's access log.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "digests.h"
#include "recording_display.h"
#include "run_folder.h"
#include "servers.h"
#include "test_files.h"
#include "update/game_update_run.h"
#include "user_proxy_settings.h"
#include "win/strings.h"

namespace {

constexpr size_t kMiB = 1048576;

std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

enum class Way { kCafe, kEdge };

struct Cache {
  const char* name;
  Way way;
  const char* folder;  // where the origin serves its releases, below www
};
const Cache kCaches[] = {
    {"café squid", Way::kCafe, "cafe"},
    {"CDN edge", Way::kEdge, "cached"},
};

struct GameFile {
  std::string name;
  std::string bytes;
  bool blocks = false;  // published with a block index beside it
};

struct Outcome {
  std::vector<std::wstring> calls;
  std::wstring finalText;
};

// A release in www/<cache folder>/<release>/, reached through the cache:
// squid is the user's proxy while this lives, the edge is asked in place of
// the origin.
class Release {
 public:
  Release(const Cache& cache, const std::string& name)
      : cache_(cache), folder_(std::string(cache.folder) + "/" + name + "/") {
    if (cache.way == Way::kCafe)
      proxy_.emplace(itest::kProxyFixed, "127.0.0.1:" + std::to_string(itest::CafeCachePort()), "");
  }

  // Puts the files and then the manifest naming them (compared by MD5) at the origin.
  void Publish(const std::vector<GameFile>& files) {
    std::string members;
    for (const GameFile& file : files) {
      itest::PutWwwFile(folder_ + file.name, file.bytes);
      std::string member =
          "\"" + file.name + "\": {\"link\": \"" + win::WideToUtf8(Url(L"")) +
          "\", \"checkType\": \"md5\", \"fileSize\": " + std::to_string(file.bytes.size()) +
          ", \"md5\": \"" + testfiles::Md5Hex(file.bytes) + "\", \"path\": \"/\"";
      if (file.blocks) {
        const std::string index = testfiles::BlockIndexFile(file.bytes);
        itest::PutWwwFile(folder_ + file.name + ".vbix", index);
        member += ", \"blockIndex\": \"" + file.name +
                  ".vbix\", \"blockIndexSize\": " + std::to_string(index.size()) +
                  ", \"blockIndexSha256\": \"" + testfiles::Sha256Hex(index) + "\"";
      }
      members += (members.empty() ? "" : ", ") + member + "}";
    }
    itest::PutWwwFile(folder_ + "m.json", "{\"file2Update\": {" + members + "}}");
  }
  // Makes a served file look published ten days ago: Debian's squid then
  // holds a copy fresh for two days without asking the origin.
  void Age(const std::string& name) const { itest::BackdateWwwFile(folder_ + name, 10); }

  // One start of the updater's game update run in the current folder.
  Outcome Run() const {
    itest::RecordingDisplay display;
    std::wstring manifestText;
    std::vector<ManifestEntry> downloadList;
    update::GameUpdateRun(Url(L"m.json"), L"m.json", nullptr, display, display.Download(),
                          manifestText, downloadList, update::GameRunPauses{0, 0, 0, 0, 0, 0})
        .Run(false);
    return {display.calls, display.finalText};
  }

  // What the origin has served of this release so far.
  int64_t OriginBytes() const { return itest::BodyBytesServed("/" + folder_); }
  size_t OriginRequests() const { return itest::RequestsFor("/" + folder_).size(); }
  std::vector<std::string> OriginRequestsFor(const std::string& name) const {
    return itest::RequestsFor("/" + folder_ + name);
  }

  // The edge keeps what changes under its URL one second, as the origin
  // says, counted in whole seconds: up to two.
  void WaitForTheEdgeToAskAgain() const {
    if (cache_.way == Way::kEdge) ::Sleep(2500);
  }

  std::wstring Url(const std::wstring& file) const {
    const std::wstring path = L"/" + win::Utf8ToWide(folder_) + file;
    return cache_.way == Way::kEdge ? itest::EdgeUrl(path) : itest::NginxUrl(path);
  }

 private:
  const Cache& cache_;
  const std::string folder_;
  std::optional<itest::UserProxySettings> proxy_;
};

bool EndsWell(const Outcome& outcome) {
  return !outcome.calls.empty() && outcome.calls.back().find(L"failed 0") != std::wstring::npos;
}

testfiles::Tree TreeOf(const std::vector<GameFile>& files) {
  testfiles::Tree tree;
  for (const GameFile& file : files) tree[win::Utf8ToWide(file.name)] = file.bytes;
  return tree;
}

// The second PC of a café, or the second player behind an edge, costs the
// origin a small part of what the first one did: a file of which nothing is
// held comes in a plain GET, which both caches keep, and the manifest is
// only revalidated.
TEST(ThroughACache, ASecondInstallCostsTheOriginAtMostATenthOfTheFirst) {
  const std::vector<GameFile> files = {{"big.pak", RandomBytes(6 * kMiB + 12345, 21), true},
                                       {"mid.pak", RandomBytes(kMiB + 777, 22)},
                                       {"small.txt", std::string(5000, 's')}};
  for (const Cache& cache : kCaches) {
    Release release(cache, "second");
    release.Publish(files);
    int64_t cost[2];
    for (int install = 0; install < 2; ++install) {
      const int64_t before = release.OriginBytes();
      const itest::RunFolder folder(L"C:\\vdtest_cache" + std::to_wstring(install));
      const Outcome outcome = release.Run();
      EXPECT_TRUE(EndsWell(outcome)) << cache.name << " install " << install + 1;
      EXPECT_EQ(testfiles::ReadTree(folder.path()), TreeOf(files))
          << cache.name << " install " << install + 1;
      cost[install] = release.OriginBytes() - before;
    }
    EXPECT_GE(cost[0], static_cast<int64_t>(7 * kMiB)) << cache.name;
    EXPECT_LE(cost[1] * 10, cost[0]) << cache.name << ": " << cost[1] << " of " << cost[0];
  }
}

// A cache that holds the manifest of the last release still shows the next
// one at once: the updater asks squid to revalidate it, and the edge keeps it
// only as long as the origin says.
TEST(ThroughACache, AReleasePublishedAtTheOriginIsSeenAtTheNextStart) {
  const GameFile first{"a.pak", "release 1"};
  const GameFile second{"b.pak", "release 2"};
  for (const Cache& cache : kCaches) {
    Release release(cache, "next");
    const itest::RunFolder folder(L"C:\\vdtest_cache");
    release.Publish({first});
    release.Age("m.json");
    EXPECT_TRUE(EndsWell(release.Run())) << cache.name;

    release.Publish({first, second});
    release.WaitForTheEdgeToAskAgain();
    const Outcome next = release.Run();
    EXPECT_TRUE(EndsWell(next)) << cache.name << ": " << win::WideToUtf8(next.finalText);
    EXPECT_EQ(testfiles::ReadTree(folder.path()), TreeOf({first, second})) << cache.name;
  }
}

// A game file changed under its URL at the origin, behind a cache that holds
// its old bytes, never lands as the new one: squid revalidates it when asked
// and the new bytes land; the edge keeps its copy whatever the player asks,
// so the run names the file and counts it failed, and the player's file
// stays as it was.
TEST(ThroughACache, AFileChangedUnderItsUrlIsNotLandedAsTheNewOne) {
  const GameFile old{"f.pak", RandomBytes(300000, 31)};
  const GameFile changed{"f.pak", RandomBytes(300000, 32)};
  const struct {
    const Cache& cache;
    bool landsNew;
  } cases[] = {{kCaches[0], true}, {kCaches[1], false}};
  for (const auto& c : cases) {
    Release release(c.cache, "changed");
    const itest::RunFolder folder(L"C:\\vdtest_cache");
    release.Publish({old});
    release.Age("m.json");
    release.Age("f.pak");
    EXPECT_TRUE(EndsWell(release.Run())) << c.cache.name;

    release.Publish({changed});
    release.WaitForTheEdgeToAskAgain();
    const Outcome next = release.Run();
    EXPECT_EQ(EndsWell(next), c.landsNew) << c.cache.name;
    const bool named =
        std::find(next.calls.begin(), next.calls.end(),
                  L"message: Lỗi: Tệp tải về không khớp với mã MD5 của danh sách cập nhật: "
                  L"f.pak") != next.calls.end();
    EXPECT_EQ(named, !c.landsNew) << c.cache.name;
    EXPECT_TRUE(testfiles::ReadBytes(folder.File(L"f.pak")) ==
                (c.landsNew ? changed.bytes : old.bytes))
        << c.cache.name;
  }
}

}  // namespace
