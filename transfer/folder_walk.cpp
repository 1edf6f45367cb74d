#include "transfer/folder_walk.h"

namespace net {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The end of the part after `from`: the next separator, or the end of `dir`.
size_t PartEnd(const std::wstring& dir, size_t from) {
  while (from < dir.size() && !IsSeparator(dir[from])) ++from;
  return from;
}

// Skips `count` parts after `from` (each with the separator that ends it).
size_t SkipParts(const std::wstring& dir, size_t from, int count) {
  for (; count > 0 && from < dir.size(); --count) from = PartEnd(dir, from) + 1;
  return from < dir.size() ? from : dir.size();
}

bool StartsWithIgnoringCase(const std::wstring& dir, size_t at, const wchar_t* word) {
  for (; *word; ++at, ++word) {
    if (at >= dir.size()) return false;
    wchar_t c = dir[at];
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    if (c != *word) return false;
  }
  return true;
}

// Where the first folder that may be created begins: past the drive, share
// or device the path stands on.
size_t FirstCreatable(const std::wstring& dir) {
  if (dir.size() >= 2 && IsSeparator(dir[0]) && IsSeparator(dir[1])) {
    // "\\?\" and "\\.\": a drive or volume name follows, or "UNC\server\share".
    if (dir.size() >= 4 && (dir[2] == L'?' || dir[2] == L'.') && IsSeparator(dir[3])) {
      const bool unc =
          StartsWithIgnoringCase(dir, 4, L"UNC") && dir.size() > 7 && IsSeparator(dir[7]);
      return unc ? SkipParts(dir, 8, 2) : SkipParts(dir, 4, 1);
    }
    return SkipParts(dir, 2, 2);  // "\\server\share"
  }
  // "C:" and "C:\"; a drive-relative "C:Game" begins its first folder at once.
  if (dir.size() >= 2 && dir[1] == L':' && (dir.size() == 2 || IsSeparator(dir[2])))
    return dir.size() == 2 ? 2 : 3;
  return 0;
}

}  // namespace

std::vector<size_t> FolderLevels(const std::wstring& dir) {
  std::vector<size_t> levels;
  for (size_t from = FirstCreatable(dir); from < dir.size();) {
    const size_t end = PartEnd(dir, from);
    if (end > from) levels.push_back(end);
    from = end + 1;
  }
  return levels;
}

}  // namespace net
