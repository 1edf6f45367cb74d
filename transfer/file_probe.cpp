#include "transfer/file_probe.h"

#include <windows.h>

#include <memory>

#include "transfer/md5_stream.h"
#include "win/handles.h"

namespace net {
namespace {

constexpr DWORD kChunk = 1048576;

win::FileHandle OpenShared(const std::wstring& path) {
  return win::FileHandle(::CreateFileW(path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

int64_t FileSizeOf(const std::wstring& path) {
  win::FileHandle file = OpenShared(path);
  if (!file) {
    ::Sleep(100);
    file = OpenShared(path);
    if (!file) return -1;
  }
  LARGE_INTEGER size;
  return ::GetFileSizeEx(file.get(), &size) ? size.QuadPart : -1;
}

std::wstring FileMd5Hex(const std::wstring& path) {
  win::FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return L"";
  Md5Stream hash;
  std::unique_ptr<BYTE[]> buffer(new BYTE[kChunk]);
  DWORD read = 0;
  while (::ReadFile(file.get(), buffer.get(), kChunk, &read, nullptr) && read > 0) {
    hash.Add(buffer.get(), read);
  }
  return hash.HexDigest();
}

}  // namespace net
