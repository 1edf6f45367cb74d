// Reading the update manifest, and the fetch's give-up path (which needs no server).
#include "update/manifest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "update/entry_path.h"
#include "update/manifest_fetch.h"
#include "win/strings.h"

namespace {

using update::ManifestFault;
using update::ParseManifest;
using namespace std::string_literals;

constexpr wchar_t kInvalid[] = L"Lỗi: Nội dung JSON không hợp lệ!";
constexpr wchar_t kNoSection[] = L"Lỗi: Không tìm thấy section 'file2Update' trong JSON!";

// A manifest with one file "f" whose object holds `fields`.
std::wstring OneFile(const std::wstring& fields) {
  return L"{\"file2Update\":{\"f\":{" + fields + L"}}}";
}

std::string Narrow(const std::wstring& text) { return win::WideToUtf8(text); }

TEST(ParseManifest, RejectsWithTheRightMessage) {
  struct Case {
    std::wstring text;
    ManifestFault fault;
    const wchar_t* message;
  } cases[] = {
      {L"", ManifestFault::kEmptyText, L""},
      {L" \r\n", ManifestFault::kInvalidJson, kInvalid},
      {L"{\"file2Update\":{}", ManifestFault::kInvalidJson, kInvalid},
      {L"{\"file2Update\":{}} {}", ManifestFault::kInvalidJson, kInvalid},
      {L"{'file2Update':{}}", ManifestFault::kInvalidJson, kInvalid},
      {L"{\"file2Update\":{\"f\":{\"fileSize\":012}}}", ManifestFault::kInvalidJson, kInvalid},
      {L"{}\0{\"file2Update\":{}}"s, ManifestFault::kInvalidJson, kInvalid},
      // Valid JSON, but not an object at the top.
      {L"[{\"file2Update\":{}}]", ManifestFault::kInvalidJson, kInvalid},
      {L"\"file2Update\"", ManifestFault::kInvalidJson, kInvalid},
      {L"42", ManifestFault::kInvalidJson, kInvalid},
      {L"null", ManifestFault::kInvalidJson, kInvalid},
      // Beyond the range of a double: the JSON reader refuses it.
      {OneFile(L"\"fileSize\":1e400"), ManifestFault::kInvalidJson, kInvalid},
      {L"{}", ManifestFault::kNoFileSection, kNoSection},
      {L"{\"file2Update\":[{\"link\":\"x\"}]}", ManifestFault::kNoFileSection, kNoSection},
      {L"{\"file2Update\":\"a.txt\"}", ManifestFault::kNoFileSection, kNoSection},
      {L"{\"file2Update\":null}", ManifestFault::kNoFileSection, kNoSection},
      {L"{\"File2Update\":{},\"file2update\":{}}", ManifestFault::kNoFileSection, kNoSection},
      {L"{\"file2Update\":[],\"file2Update\":{}}", ManifestFault::kNoFileSection, kNoSection},
  };
  for (const Case& c : cases) {
    update::ManifestParse parse = ParseManifest(c.text);
    EXPECT_EQ(parse.fault, c.fault) << Narrow(c.text);
    EXPECT_EQ(parse.message, c.message) << Narrow(c.text);
    EXPECT_FALSE(parse.ok());
    EXPECT_TRUE(parse.entries.empty());
  }
}

TEST(ParseManifest, AcceptsObjectsWithoutFiles) {
  for (const wchar_t* text :
       {L"{\"file2Update\":{}}", L"\uFEFF{\"file2Update\":{}}",
        L"{\"file2Update\":{\"a\":1,\"b\":\"x\",\"c\":[],\"d\":null},\"other\":[]}",
        L"{\"file2Update\":{},\"file2Update\":[]}"}) {
    update::ManifestParse parse = ParseManifest(text);
    EXPECT_TRUE(parse.ok()) << Narrow(text);
    EXPECT_EQ(parse.message, L"") << Narrow(text);
    EXPECT_TRUE(parse.entries.empty()) << Narrow(text);
  }
}

TEST(ParseManifest, FileSizeIsTheValuesTextAsADecimalInteger) {
  const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const wchar_t* value;  // as written in the manifest; nullptr: no "fileSize" key
    std::int64_t size;
  } cases[] = {
      {nullptr, 0},
      {L"1048576", 1048576},
      {L"\"1048576\"", 1048576},
      {L"-5", -5},
      {L"\"+7\"", 7},
      {L"-0", 0},
      {L"9223372036854775807", kMax},
      {L"-9223372036854775808", kMin},
      {L"9223372036854775808", 0},
      {L"\"99999999999999999999999\"", 0},
      {L"12.0", 0},
      {L"1e3", 0},
      {L"1E+3", 0},
      {L"\"12.5\"", 0},
      {L"\" 12\"", 0},
      {L"\"12 \"", 0},
      {L"\"0x10\"", 0},
      {L"\"$10\"", 0},
      {L"\"\"", 0},
      {L"\"-\"", 0},
      {L"\"\\uFF11\"", 0},  // a full-width digit one
      {L"true", 0},
      {L"null", 0},
      {L"{\"n\":5}", 0},
      {L"[5]", 0},
  };
  for (const Case& c : cases) {
    std::wstring fields = c.value ? std::wstring(L"\"fileSize\":") + c.value : L"";
    update::ManifestParse parse = ParseManifest(OneFile(fields));
    ASSERT_TRUE(parse.ok()) << Narrow(fields);
    ASSERT_EQ(parse.entries.size(), 1u);
    EXPECT_EQ(parse.entries[0].fileSize, c.size) << Narrow(fields);
  }
}

TEST(ParseManifest, EveryValueIsReadThroughItsText) {
  struct Case {
    const wchar_t* value;  // as written, for "link"
    const wchar_t* text;
  } cases[] = {
      {L"\"http://h/a/\"", L"http://h/a/"},
      {L"\"http:\\/\\/h\\/\\u0061\\u00e9\\/\"", L"http://h/a\u00e9/"},
      {L"\"\"", L""},
      {L"\"\\ud83d\\ude00 \\udc00\"", L"\xD83D\xDE00 \xDC00"},  // a pair, then a lone surrogate
      {L"1.50", L"1.50"},
      {L"-0", L"-0"},
      {L"2E-3", L"2E-3"},
      {L"true", L"true"},
      {L"false", L"false"},
      {L"null", L"null"},
      {L"{\"x\":\"y\"}", L""},
      {L"[\"y\"]", L""},
  };
  for (const Case& c : cases) {
    std::wstring fields = std::wstring(L"\"link\":") + c.value;
    update::ManifestParse parse = ParseManifest(OneFile(fields));
    ASSERT_TRUE(parse.ok()) << Narrow(fields);
    ASSERT_EQ(parse.entries.size(), 1u);
    EXPECT_EQ(parse.entries[0].link, c.text) << Narrow(fields);
  }
}

TEST(ParseManifest, KeepsOrderAndDuplicateFilesSkipsNonObjectsAndMatchesKeysExactly) {
  const std::wstring text =
      LR"({"file2Update": {
      "b.txt": {"link": "http://h/1/", "link": "http://h/2/", "Link": "x", "MD5": "y",
                "md5": "ABCDEF", "CheckType": "md5", "FileSize": 9, "PATH": "/z/"},
      "s": "a string", "n": 5, "a": [], "z": null, "t": true,
      "a.txt": {},
      "b.txt": {"path": "/d/", "checkType": "fileSize", "fileSize": "7"},
      "": {"path": "/"}
    },
    "file2Update": {"c.txt": {}}})";
  update::ManifestParse parse = ParseManifest(text);
  ASSERT_TRUE(parse.ok());
  struct Expected {
    const wchar_t* name;
    const wchar_t* link;
    const wchar_t* checkType;
    std::int64_t size;
    const wchar_t* md5;
    const wchar_t* path;
  } expected[] = {
      {L"b.txt", L"http://h/1/", L"", 0, L"ABCDEF", L""},
      {L"a.txt", L"", L"", 0, L"", L""},
      {L"b.txt", L"", L"fileSize", 7, L"", L"/d/"},
      {L"", L"", L"", 0, L"", L"/"},
  };
  ASSERT_EQ(parse.entries.size(), std::size(expected));
  for (size_t i = 0; i < parse.entries.size(); ++i) {
    const ManifestEntry& e = parse.entries[i];
    EXPECT_EQ(e.name, expected[i].name) << i;
    EXPECT_EQ(e.link, expected[i].link) << i;
    EXPECT_EQ(e.checkType, expected[i].checkType) << i;
    EXPECT_EQ(e.fileSize, expected[i].size) << i;
    EXPECT_EQ(e.md5, expected[i].md5) << i;
    EXPECT_EQ(e.path, expected[i].path) << i;
    EXPECT_FALSE(e.needsUpdate) << i;
  }
}

TEST(ParseManifest, SurvivesDeepNesting) {
  // A hostile manifest must not exhaust the worker's stack.
  const size_t depth = 100000;
  std::wstring deep = std::wstring(depth, L'[') + std::wstring(depth, L']');
  update::ManifestParse parse = ParseManifest(OneFile(L"\"link\":" + deep));
  ASSERT_TRUE(parse.ok());
  ASSERT_EQ(parse.entries.size(), 1u);
  EXPECT_EQ(parse.entries[0].link, L"");
  EXPECT_EQ(ParseManifest(OneFile(L"\"link\":" + std::wstring(depth, L'{'))).fault,
            ManifestFault::kInvalidJson);
}

// Written by tools/make_manifest.py for a sample folder (--check-type-filesize
// '*.pak' --exclude 'logs/*'); files of the same name in two folders included.
// fox.pak's block index fields as the tool writes them for a larger file.
constexpr wchar_t kToolOutput[] =
    LR"({
  "file2Update": {
    "Game.exe": {
      "link": "http://127.0.0.1:18080/KeVindoran/autoupdateKEVD/",
      "checkType": "md5",
      "fileSize": 3,
      "md5": "900150983cd24fb0d6963f7d28e17f72",
      "sha256": "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
      "path": "/"
    },
    "Game.exe": {
      "link": "http://127.0.0.1:18080/KeVindoran/autoupdateKEVD/data/",
      "checkType": "md5",
      "fileSize": 3,
      "md5": "900150983cd24fb0d6963f7d28e17f72",
      "path": "/data/"
    },
    "fox.pak": {
      "link": "http://127.0.0.1:18080/KeVindoran/autoupdateKEVD/data/",
      "checkType": "fileSize",
      "fileSize": 43,
      "md5": "9e107d9d372bb6826bd81d3542a419d6",
      "path": "/data/",
      "blockIndex": "fox.pak.vbix",
      "blockIndexSize": 40,
      "blockIndexSha256": "5b1d7a3ac1ea5f5a4ed34b4ffa6ef8acdd9e8a5a1a5b3c2f0a5e0d0d5b0c5a11"
    },
    "abc.map": {
      "link": "http://127.0.0.1:18080/KeVindoran/autoupdateKEVD/data/maps/",
      "checkType": "md5",
      "fileSize": 3,
      "md5": "900150983cd24fb0d6963f7d28e17f72",
      "path": "/data/maps/"
    },
    "empty.txt": {
      "link": "http://127.0.0.1:18080/KeVindoran/autoupdateKEVD/",
      "checkType": "md5",
      "fileSize": 0,
      "md5": "d41d8cd98f00b204e9800998ecf8427e",
      "path": "/"
    }
  }
}
)";

TEST(ParseManifest, ReadsWhatThePublishersToolWrites) {
  update::ManifestParse parse = ParseManifest(kToolOutput);
  ASSERT_TRUE(parse.ok());
  const std::wstring base = L"http://127.0.0.1:18080/KeVindoran/autoupdateKEVD/";
  struct Expected {
    const wchar_t* url;
    const wchar_t* checkType;
    std::int64_t size;
    const wchar_t* path;
  } expected[] = {
      {L"Game.exe", L"md5", 3, L"/"},
      {L"data/Game.exe", L"md5", 3, L"/data/"},
      {L"data/fox.pak", L"fileSize", 43, L"/data/"},
      {L"data/maps/abc.map", L"md5", 3, L"/data/maps/"},
      {L"empty.txt", L"md5", 0, L"/"},
  };
  ASSERT_EQ(parse.entries.size(), std::size(expected));
  for (size_t i = 0; i < parse.entries.size(); ++i) {
    const ManifestEntry& e = parse.entries[i];
    EXPECT_EQ(e.link + e.name, base + expected[i].url) << i;
    EXPECT_EQ(e.checkType, expected[i].checkType) << i;
    EXPECT_EQ(e.fileSize, expected[i].size) << i;
    EXPECT_EQ(e.path, expected[i].path) << i;
    EXPECT_EQ(e.md5.size(), 32u) << i;
  }
  // The field older manifests lack reads as empty.
  EXPECT_EQ(parse.entries[0].sha256,
            L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(parse.entries[1].sha256, L"");
  // So do the block index's fields of a file published without one.
  const ManifestEntry& indexed = parse.entries[2];
  EXPECT_EQ(indexed.blockIndex, L"fox.pak.vbix");
  EXPECT_EQ(indexed.blockIndexSize, 40);
  EXPECT_EQ(indexed.blockIndexSha256.size(), 64u);
  EXPECT_EQ(parse.entries[1].blockIndex, L"");
  EXPECT_EQ(parse.entries[1].blockIndexSize, 0);
}

// The reader keeps every name and path as written, escapes decoded, so the
// local-path rule sees what Windows would be given and refuses it.
TEST(ParseManifest, HostileNamesArriveWholeForThePathRule) {
  struct Case {
    const wchar_t* jsonName;  // as written between the quotes
    const wchar_t* jsonPath;
    std::wstring name;
    std::wstring path;
    bool refused;
  } cases[] = {
      {L"evil.dll\\u0000", L"/", L"evil.dll\0"s, L"/", true},
      {L"downloadconfig.json\\u0000", L"", L"downloadconfig.json\0"s, L"", true},
      {L"a.pak", L"/data\\u0000/", L"a.pak", L"/data\0/"s, true},
      {L"a\\tb", L"/", L"a\tb", L"/", true},
      {L"a\\u001F.pak", L"/", L"a\x1F.pak", L"/", true},
      {L"a\\u0085", L"/", L"a\x85", L"/", true},
      {L"NUL", L"/", L"NUL", L"/", true},
      {L"com1.tar.gz", L"/", L"com1.tar.gz", L"/", true},
      {L"a.pak", L"/data/Aux/", L"a.pak", L"/data/Aux/", true},
      {L"lpt\\u00b2", L"/", L"lpt\u00B2", L"/", true},
      {L"x", L"\\\\\\\\host\\\\share\\\\", L"x", L"\\\\host\\share\\", true},
      {L"\\/\\/host\\/share\\/x", L"", L"//host/share/x", L"", true},
      {L"player.cfg.", L"/", L"player.cfg.", L"/", true},
      {L"a.pak", L"/data /", L"a.pak", L"/data /", true},
      {L"console.txt", L"/", L"console.txt", L"/", false},
      {L"Nh\\u1EA1c n\\u1EC1n.ogg", L"/\\u00E2m thanh/", L"Nhạc nền.ogg", L"/âm thanh/", false},
  };
  for (const Case& c : cases) {
    const std::wstring text = std::wstring(L"{\"file2Update\":{\"") + c.jsonName +
                              L"\":{\"path\":\"" + c.jsonPath + L"\"}}}";
    update::ManifestParse parse = ParseManifest(text);
    ASSERT_TRUE(parse.ok()) << Narrow(text);
    ASSERT_EQ(parse.entries.size(), 1u) << Narrow(text);
    const ManifestEntry& e = parse.entries[0];
    EXPECT_EQ(e.name, c.name) << Narrow(text);
    EXPECT_EQ(e.path, c.path) << Narrow(text);
    EXPECT_EQ(update::EntryLocalPath(e, L"C:\\g").empty(), c.refused) << Narrow(text);
  }
}

TEST(ShownName, ControlCharactersShowAsTheirEscapes) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"evil.dll\0"s, L"evil.dll\\u0000"},
      {L"a\tb\x1F", L"a\\u0009b\\u001F"},
      {L"a\x7F\x85\x9F\xA0", L"a\\u007F\\u0085\\u009F\xA0"},
      {L"Nhạc nền.ogg", L"Nhạc nền.ogg"},
      {L"", L""},
  };
  for (const auto& [name, shown] : cases)
    EXPECT_EQ(update::ShownName(name), shown) << Narrow(shown);
}

TEST(FetchManifest, GivesUpAfterEveryAttemptWithOneMessage) {
  std::vector<std::wstring> shown;
  update::ManifestFetchPolicy policy;
  policy.showMessage = [&shown](const std::wstring& text) { shown.push_back(text); };
  // Refused before any connection, so all thirty attempts fail at once.
  EXPECT_FALSE(update::FetchManifest(L"ftp://127.0.0.1/downloadconfig.json", policy));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], L"Lỗi tải file JSON sau 30 lần thử: Unsupported URL scheme: ftp");
}

}  // namespace
