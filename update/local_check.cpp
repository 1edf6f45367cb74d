#include "update/local_check.h"

#include <windows.h>

#include <algorithm>

#include "transfer/file_probe.h"
#include "update/manifest.h"
#include "win/strings.h"

namespace update {
namespace {

bool IsExistingFile(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DigestsDiffer(const std::wstring& file, const std::wstring& expected) {
  std::wstring actual = net::FileMd5Hex(file);
  auto upper = [](std::wstring s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](wchar_t c) { return c >= L'a' && c <= L'z' ? c - 32 : c; });
    return s;
  };
  return upper(actual) != upper(expected);
}

}  // namespace

bool NeedsUpdate(const ManifestEntry& entry, const std::wstring& baseDir, bool preferMd5) {
  if (entry.name == L"downloadconfig.json") return false;
  const std::wstring local = EntryLocalPath(entry, baseDir);
  if (local.empty()) return false;
  if (!IsExistingFile(local)) return true;
  if (preferMd5 && !entry.md5.empty()) return DigestsDiffer(local, entry.md5);
  if (entry.checkType == L"md5") return DigestsDiffer(local, entry.md5);
  if (entry.checkType == L"fileSize") {
    if (!IsExistingFile(local)) return true;
    int64_t size = net::FileSizeOf(local);
    return size == -1 || size != entry.fileSize;
  }
  return false;
}

std::wstring Md5ToLand(const ManifestEntry& entry) {
  return entry.checkType == L"md5" && win::IsHexText(entry.md5, 32) ? win::Lowercase(entry.md5)
                                                                    : L"";
}

std::wstring WrongDigestText(const std::wstring& name) {
  return L"Lỗi: Tệp tải về không khớp với mã MD5 của danh sách cập nhật: " + ShownName(name);
}

}  // namespace update
