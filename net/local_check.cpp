#include "net/local_check.h"

#include <windows.h>

#include <algorithm>

#include "net/file_probe.h"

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

bool IsExistingFile(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DigestsDiffer(const std::wstring& file, const std::wstring& expected) {
  std::wstring actual = FileMd5Hex(file);
  auto upper = [](std::wstring s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](wchar_t c) { return c >= L'a' && c <= L'z' ? c - 32 : c; });
    return s;
  };
  return upper(actual) != upper(expected);
}

}  // namespace

std::wstring EntryLocalPath(const ManifestEntry& entry, const std::wstring& baseDir) {
  if (!IsSafe(entry)) return L"";
  if (entry.path.empty() || entry.path == L"/") return baseDir + L"\\" + entry.name;
  std::wstring folder = entry.path;
  std::replace(folder.begin(), folder.end(), L'/', L'\\');
  return baseDir + folder + entry.name;
}

bool NeedsUpdate(const ManifestEntry& entry, const std::wstring& baseDir, bool preferMd5) {
  if (entry.name == L"downloadconfig.json") return false;
  const std::wstring local = EntryLocalPath(entry, baseDir);
  if (local.empty()) return false;
  if (!IsExistingFile(local)) return true;
  if (preferMd5 && !entry.md5.empty()) return DigestsDiffer(local, entry.md5);
  if (entry.checkType == L"md5") return DigestsDiffer(local, entry.md5);
  if (entry.checkType == L"fileSize") {
    if (!IsExistingFile(local)) return true;
    int64_t size = FileSizeOf(local);
    return size == -1 || size != entry.fileSize;
  }
  return false;
}

}  // namespace net
