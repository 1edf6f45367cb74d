// The local-path rule on any name and path from a manifest. Whatever it
// accepts, Windows must open as written: below the base folder, with no part
// of it dropped, cut or turned into a device. Checked here the way Windows
// reads a path, not the way the rule is written.
//
// Input: the name (a backslash written twice; one backslash and any byte end
// it), then the path.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "update/entry_path.h"

namespace {

const std::wstring kBase = L"C:\\g";

std::vector<std::wstring> Split(const std::wstring& text) {
  std::vector<std::wstring> parts(1);
  for (wchar_t c : text) {
    if (c == L'\\' || c == L'/')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

// What Windows makes of the parts, roughly: trailing dots and blanks
// dropped, and a part left empty gone ("" of doubled separators, "."; ".."
// goes up, which differs from the parts just as well).
std::vector<std::wstring> AsWindowsReadsThem(std::vector<std::wstring> parts) {
  std::vector<std::wstring> read;
  for (std::wstring& part : parts) {
    while (!part.empty() && (part.back() == L'.' || part.back() == L' ')) part.pop_back();
    if (!part.empty()) read.push_back(part);
  }
  return read;
}

// Device names as Windows knows them: the part before the first dot, blanks
// at its end ignored, in any case.
bool IsDevice(const std::wstring& part) {
  static const std::set<std::wstring> devices = [] {
    std::set<std::wstring> names = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (wchar_t digit : std::wstring(L"123456789\u00B9\u00B2\u00B3")) {
      names.insert(std::wstring(L"COM") + digit);
      names.insert(std::wstring(L"LPT") + digit);
    }
    return names;
  }();
  std::wstring stem = part.substr(0, part.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  for (wchar_t& c : stem)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return devices.count(stem) > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  ManifestEntry entry;
  entry.name = fuzz::WideFromBytes(provider.ConsumeRandomLengthString(size));
  entry.path = fuzz::WideFromBytes(provider.ConsumeRemainingBytesAsString());

  const std::wstring local = update::EntryLocalPath(entry, kBase);
  if (local.empty()) return 0;

  fuzz::Check(local.compare(0, kBase.size() + 1, kBase + L"\\") == 0,
              "the path starts in the base folder");
  fuzz::Check(local.size() > kBase.size() + 1 && local.compare(local.size() - entry.name.size(),
                                                               std::wstring::npos, entry.name) == 0,
              "the path ends with the name");
  fuzz::Check(entry.name.find_first_of(L"#?") == std::wstring::npos,
              "the name's URL asks for the name itself");
  if (entry.path.empty() || entry.path == L"/")
    fuzz::Check(local == kBase + L"\\" + entry.name, "a base-folder entry sits right in it");

  const std::wstring below = local.substr(kBase.size() + 1);
  for (wchar_t c : below) {
    fuzz::Check(c >= 0x20 && !(c >= 0x7F && c <= 0x9F), "no control character reaches Windows");
    fuzz::Check(c != L':', "no drive or stream");
  }
  const std::vector<std::wstring> parts = Split(below);
  fuzz::Check(!parts.front().empty() && !parts.back().empty(),
              "no UNC form, and a name at the end");
  // A doubled separator further in reads as one: the same file.
  std::vector<std::wstring> named;
  for (const std::wstring& part : parts)
    if (!part.empty()) named.push_back(part);
  fuzz::Check(AsWindowsReadsThem(parts) == named, "Windows would open another name or folder");
  for (const std::wstring& part : parts)
    fuzz::Check(!IsDevice(part), "Windows would open a device");
  return 0;
}
