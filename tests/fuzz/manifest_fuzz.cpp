// The manifest reader on any text: a fault comes with the message the user
// sees (or none, for empty text) and no entries, and a leading byte-order mark
// changes nothing. Then the same text as every field of two entries, written
// out as JSON: the reader must give each unit back (a NUL, a quote, a lone
// surrogate), so nothing is cut short or mangled on its way to the rules.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "update/manifest.h"

namespace {

using update::ManifestFault;
using update::ManifestParse;

bool SameEntries(const std::vector<ManifestEntry>& a, const std::vector<ManifestEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].link != b[i].link || a[i].checkType != b[i].checkType ||
        a[i].fileSize != b[i].fileSize || a[i].md5 != b[i].md5 || a[i].path != b[i].path ||
        a[i].needsUpdate != b[i].needsUpdate)
      return false;
  }
  return true;
}

// A JSON string holding exactly `text`: quote, backslash and controls escaped,
// every other unit as it is (the reader copies units without judging them).
std::wstring Quoted(const std::wstring& text) {
  static const wchar_t kHex[] = L"0123456789abcdef";
  std::wstring out = L"\"";
  for (wchar_t c : text) {
    if (c == L'"' || c == L'\\') {
      out += L'\\';
      out += c;
    } else if (c < 0x20) {
      out += L"\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += c;
    }
  }
  return out + L"\"";
}

std::wstring Written(const std::vector<ManifestEntry>& entries) {
  std::wstring text = L"{\"file2Update\":{";
  for (const ManifestEntry& e : entries) {
    if (text.back() != L'{') text += L',';
    text += Quoted(e.name) + L":{\"link\":" + Quoted(e.link) + L",\"checkType\":" +
            Quoted(e.checkType) + L",\"fileSize\":" + std::to_wstring(e.fileSize) + L",\"md5\":" +
            Quoted(e.md5) + L",\"path\":" + Quoted(e.path) + L"}";
  }
  return text + L"}}";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring text = fuzz::WideFromBytes(data, size);
  const ManifestParse parse = update::ParseManifest(text);

  fuzz::Check((parse.fault == ManifestFault::kEmptyText) == text.empty(),
              "only empty text is empty");
  fuzz::Check(parse.ok() == parse.message.empty() || parse.fault == ManifestFault::kEmptyText,
              "a fault has a message, a success none");
  fuzz::Check(parse.ok() || parse.fault == ManifestFault::kReadFailed || parse.entries.empty(),
              "a rejected manifest yields no entries");

  if (!text.empty() && text[0] != 0xFEFF) {
    const ManifestParse marked = update::ParseManifest(L"\uFEFF" + text);
    fuzz::Check(marked.fault == parse.fault && SameEntries(marked.entries, parse.entries),
                "a byte-order mark changes the reading");
  }

  ManifestEntry written;
  written.name = written.link = written.checkType = written.md5 = written.path = text;
  written.fileSize = static_cast<std::int64_t>(text.size()) - 7;
  const std::vector<ManifestEntry> both = {written, written};  // duplicate names stay
  const ManifestParse read = update::ParseManifest(Written(both));
  fuzz::Check(read.ok() && SameEntries(read.entries, both),
              "a written manifest does not read back");
  return 0;
}
