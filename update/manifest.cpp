#include "update/manifest.h"

#include <cstdint>
#include <exception>
#include <limits>
#include <vector>

// RapidJSON's iterators derive from std::iterator, deprecated in C++17.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <rapidjson/document.h>
#pragma GCC diagnostic pop

namespace update {
namespace {

// JSON allows an escaped lone surrogate ("\udc00"); RapidJSON's UTF-16 asserts
// on one, so it is kept as the code unit it names instead.
struct Utf16 : rapidjson::UTF16<wchar_t> {
  template <typename OutputStream>
  static void Encode(OutputStream& os, unsigned codepoint) {
    if (codepoint >= 0xD800 && codepoint <= 0xDFFF)
      os.Put(static_cast<wchar_t>(codepoint));
    else
      rapidjson::UTF16<wchar_t>::Encode(os, codepoint);
  }
};

using Json = rapidjson::GenericDocument<Utf16>;
using JsonValue = Json::ValueType;

// Numbers arrive as the text written in the manifest. Iterative parsing keeps
// deep nesting from exhausting the worker's stack.
constexpr unsigned kParseFlags =
    rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag;

constexpr wchar_t kInvalidJsonMessage[] = L"Lỗi: Nội dung JSON không hợp lệ!";
constexpr wchar_t kNoFileSectionMessage[] =
    L"Lỗi: Không tìm thấy section 'file2Update' trong JSON!";
constexpr wchar_t kReadFailedPrefix[] = L"Lỗi phân tích file JSON: ";

std::wstring TextOf(const JsonValue& value) {
  switch (value.GetType()) {
    case rapidjson::kStringType:  // numbers too, with kParseNumbersAsStringsFlag
      return std::wstring(value.GetString(), value.GetStringLength());
    case rapidjson::kTrueType:
      return L"true";
    case rapidjson::kFalseType:
      return L"false";
    case rapidjson::kNullType:
      return L"null";
    default:
      return std::wstring();
  }
}

// FindMember returns the first of duplicate keys.
const JsonValue* Find(const JsonValue& object, const wchar_t* key) {
  auto it = object.FindMember(key);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

std::wstring Field(const JsonValue& object, const wchar_t* key) {
  const JsonValue* value = Find(object, key);
  return value ? TextOf(*value) : std::wstring();
}

// An optional sign and decimal digits that fit; anything else gives 0, so
// "12.0", "1e3", " 12" and "" all do.
std::int64_t SizeFromText(const std::wstring& text) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == L'-';
  if (!text.empty() && (text[0] == L'-' || text[0] == L'+')) i = 1;
  if (i == text.size()) return 0;
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return 0;
    const unsigned digit = static_cast<unsigned>(text[i] - L'0');
    if (magnitude > (limit - digit) / 10) return 0;
    magnitude = magnitude * 10 + digit;
  }
  if (!negative) return static_cast<std::int64_t>(magnitude);
  return magnitude == 0 ? 0 : -static_cast<std::int64_t>(magnitude - 1) - 1;
}

ManifestEntry ReadEntry(const JsonValue& name, const JsonValue& fields) {
  ManifestEntry entry;
  entry.name = TextOf(name);
  entry.link = Field(fields, L"link");
  entry.checkType = Field(fields, L"checkType");
  entry.fileSize = SizeFromText(Field(fields, L"fileSize"));
  entry.md5 = Field(fields, L"md5");
  entry.sha256 = Field(fields, L"sha256");
  entry.path = Field(fields, L"path");
  entry.blockIndex = Field(fields, L"blockIndex");
  entry.blockIndexSize = SizeFromText(Field(fields, L"blockIndexSize"));
  entry.blockIndexSha256 = Field(fields, L"blockIndexSha256");
  return entry;
}

// what() of the standard library's exceptions is ASCII.
std::wstring Widen(const char* text) {
  std::wstring wide;
  for (const char* p = text; *p; ++p) wide += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  return wide;
}

}  // namespace

ManifestParse ParseManifest(const std::wstring& text) {
  ManifestParse result;
  auto fail = [&result](ManifestFault fault, std::wstring message) {
    result.fault = fault;
    result.message = std::move(message);
    return result;
  };
  if (text.empty()) return fail(ManifestFault::kEmptyText, L"");
  try {
    // The reader stops at a NUL, which is never valid JSON: without this check
    // whatever follows one would go unread.
    if (text.find(L'\0') != std::wstring::npos)
      return fail(ManifestFault::kInvalidJson, kInvalidJsonMessage);
    // Parsed in place in a copy: RapidJSON's copying reader mangles numbers
    // kept as text when the text is UTF-16 (its issue 1412); in place it does not.
    std::vector<wchar_t> buffer(text.begin() + (text[0] == L'\uFEFF' ? 1 : 0), text.end());
    buffer.push_back(L'\0');
    Json document;  // refers into `buffer`, so declared after it
    document.ParseInsitu<kParseFlags>(buffer.data());
    if (document.HasParseError() || !document.IsObject())
      return fail(ManifestFault::kInvalidJson, kInvalidJsonMessage);
    const JsonValue* files = Find(document, L"file2Update");
    if (!files || !files->IsObject())
      return fail(ManifestFault::kNoFileSection, kNoFileSectionMessage);
    for (auto it = files->MemberBegin(); it != files->MemberEnd(); ++it) {
      if (it->value.IsObject()) result.entries.push_back(ReadEntry(it->name, it->value));
    }
    return result;
  } catch (const std::exception& e) {
    return fail(ManifestFault::kReadFailed, kReadFailedPrefix + Widen(e.what()));
  }
}

std::wstring ShownName(const std::wstring& name) {
  static const wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring shown;
  for (wchar_t c : name) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      shown += L"\\u00";
      shown += kHex[(c >> 4) & 15];
      shown += kHex[c & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace update
