#include "test_files.h"

#include <windows.h>

#include "unix_links.h"
#include "win/handles.h"

namespace testfiles {

namespace {

bool IsLink(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Every link in the tree goes first: Wine no longer shows a link whose
// target is gone, so one removed after its target could never be.
void RemoveLinksIn(const std::wstring& dir) {
  WIN32_FIND_DATAW data;
  win::FindHandle find(::FindFirstFileW((dir + L"\\*").c_str(), &data));
  if (!find) return;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring full = dir + L"\\" + name;
    if (IsLink(data.dwFileAttributes))
      RemoveLink(full);
    else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      RemoveLinksIn(full);
  } while (::FindNextFileW(find.get(), &data));
}

void RemoveFiles(const std::wstring& dir) {
  WIN32_FIND_DATAW data;
  win::FindHandle find(::FindFirstFileW((dir + L"\\*").c_str(), &data));
  if (find) {
    do {
      std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring full = dir + L"\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveFiles(full);
      } else {
        ::SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(full.c_str());
      }
    } while (::FindNextFileW(find.get(), &data));
  }
  ::RemoveDirectoryW(dir.c_str());
}

}  // namespace

void RemoveTree(const std::wstring& dir) {
  if (IsLink(::GetFileAttributesW(dir.c_str()))) {
    // A planted link goes, what it leads to stays.
    RemoveLink(dir);
    return;
  }
  RemoveLinksIn(dir);
  RemoveFiles(dir);
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  win::FileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file &&
         ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
         written == bytes.size();
}

std::string ReadBytes(const std::wstring& path) {
  win::FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr));
  std::string bytes;
  char chunk[65536];
  DWORD n = 0;
  while (file && ::ReadFile(file.get(), chunk, sizeof chunk, &n, nullptr) && n)
    bytes.append(chunk, n);
  return bytes;
}

namespace {

void ReadTreeInto(const std::wstring& root, const std::wstring& relative, Tree* tree) {
  WIN32_FIND_DATAW entry;
  const std::wstring folder = relative.empty() ? root : root + L"\\" + relative;
  win::FindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
  if (!find) return;
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = relative.empty() ? name : relative + L"\\" + name;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      ReadTreeInto(root, path, tree);
    else
      (*tree)[path] = ReadBytes(root + L"\\" + path);
  } while (::FindNextFileW(find.get(), &entry));
}

}  // namespace

Tree ReadTree(const std::wstring& root) {
  Tree tree;
  ReadTreeInto(root, L"", &tree);
  return tree;
}

}  // namespace testfiles
