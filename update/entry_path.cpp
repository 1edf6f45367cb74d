#include "update/entry_path.h"

#include <algorithm>
#include <string_view>

namespace update {
namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

bool IsControl(wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }

bool EqualsUpper(std::wstring_view text, std::wstring_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (AsciiUpper(text[i]) != upper[i]) return false;
  return true;
}

// Windows counts the superscript digits one to three as digits of COM and LPT.
bool IsPortDigit(wchar_t c) {
  return (c >= L'1' && c <= L'9') || c == 0xB9 || c == 0xB2 || c == 0xB3;
}

// Windows opens the device for the part before the first dot, blanks at its
// end ignored: "nul", "NUL.txt", "nul .tar.gz" and "com1.x" are all devices.
bool IsDeviceName(std::wstring_view segment) {
  std::wstring_view stem = segment.substr(0, segment.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.remove_suffix(1);
  for (std::wstring_view device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
    if (EqualsUpper(stem, device)) return true;
  return stem.size() == 4 &&
         (EqualsUpper(stem.substr(0, 3), L"COM") || EqualsUpper(stem.substr(0, 3), L"LPT")) &&
         IsPortDigit(stem[3]);
}

bool IsSafeSegment(std::wstring_view segment) {
  if (segment.empty()) return false;
  if (std::any_of(segment.begin(), segment.end(),
                  [](wchar_t c) { return IsControl(c) || c == L':'; }))
    return false;
  // Windows drops trailing dots and blanks, so the file written would be
  // another one (or, for "..", the folder above).
  if (segment.back() == L'.' || segment.back() == L' ') return false;
  return !IsDeviceName(segment);
}

// `relative` is what EntryLocalPath appends to the base folder; it must start
// with one separator and hold only safe segments after it. Two separators
// first are a UNC or device form ("\\host\share", "\\?\", "\\.\");
// further in, a doubled separator reads as one, as it always has.
bool IsSafe(std::wstring_view relative) {
  if (relative.empty() || !IsSeparator(relative.front())) return false;
  relative.remove_prefix(1);
  if (!relative.empty() && IsSeparator(relative.front())) return false;
  for (;;) {
    auto end = std::find_if(relative.begin(), relative.end(), IsSeparator);
    const size_t length = static_cast<size_t>(end - relative.begin());
    if (length == relative.size()) return IsSafeSegment(relative);  // the name: never empty
    if (length > 0 && !IsSafeSegment(relative.substr(0, length))) return false;
    relative.remove_prefix(length + 1);
  }
}

}  // namespace

std::wstring EntryLocalPath(const ManifestEntry& entry, const std::wstring& baseDir) {
  if (entry.name.find_first_of(L"#?") != std::wstring::npos) return L"";
  const bool inBase = entry.path.empty() || entry.path == L"/";
  // Checked as joined: the path's last folder and the name meet without a
  // separator when the path lacks its closing one ("/co" + "n").
  if (!IsSafe(inBase ? L"\\" + entry.name : entry.path + entry.name)) return L"";
  if (inBase) return baseDir + L"\\" + entry.name;
  std::wstring folder = entry.path;
  std::replace(folder.begin(), folder.end(), L'/', L'\\');
  return baseDir + folder + entry.name;
}

}  // namespace update
