#include "net/entry_path.h"

#include <algorithm>

namespace net {
namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Windows drops trailing dots and blanks from a path segment, so "..." or
// ". ." would walk up like "..".
bool WalksUp(const std::wstring& segment) {
  if (segment.size() < 2) return false;
  return std::all_of(segment.begin(), segment.end(),
                     [](wchar_t c) { return c == L'.' || c == L' '; });
}

bool HasUnsafeSegment(const std::wstring& text) {
  std::wstring segment;
  for (wchar_t c : text + L"/") {
    if (c == L':') return true;
    if (IsSeparator(c)) {
      if (WalksUp(segment)) return true;
      segment.clear();
    } else {
      segment += c;
    }
  }
  return false;
}

bool IsSafe(const ManifestEntry& entry) {
  if (entry.name.empty() || HasUnsafeSegment(entry.name) || HasUnsafeSegment(entry.path))
    return false;
  // A path without a leading separator would run into the base folder's name
  // and land beside it.
  return entry.path.empty() || IsSeparator(entry.path.front());
}

}  // namespace

std::wstring EntryLocalPath(const ManifestEntry& entry, const std::wstring& baseDir) {
  if (!IsSafe(entry)) return L"";
  if (entry.path.empty() || entry.path == L"/") return baseDir + L"\\" + entry.name;
  std::wstring folder = entry.path;
  std::replace(folder.begin(), folder.end(), L'/', L'\\');
  return baseDir + folder + entry.name;
}

}  // namespace net
