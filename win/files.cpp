#include "win/files.h"

#include <windows.h>

#include <sddl.h>

#include "win/error.h"
#include "win/handles.h"

namespace win {

std::wstring CurrentDirectory() {
  DWORD n = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring dir(n, L'\0');
  n = ::GetCurrentDirectoryW(n, dir.data());
  dir.resize(n);
  return dir;
}

std::wstring ExecutablePath() {
  wchar_t buffer[MAX_PATH];
  DWORD n = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return std::wstring(buffer, n);
}

std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/:");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
  const bool separated = !folder.empty() && (folder.back() == L'\\' || folder.back() == L'/');
  return folder + (separated ? L"" : L"\\") + name;
}

std::wstring FileNameOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/:");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool IsBareFileName(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  return name.find_first_of(L"\\/:") == std::wstring::npos;
}

bool FileExists(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::wstring& path) {
  // Opening the path (directories need backup semantics) resolves links,
  // where GetFileAttributes would describe the link itself.
  FileHandle opened(::CreateFileW(path.c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  return opened && ::GetFileInformationByHandle(opened.get(), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring IdentityOf(const std::wstring& path) {
  FileHandle opened(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!opened || !::GetFileInformationByHandle(opened.get(), &info)) return L"";
  wchar_t text[32];
  ::wsprintfW(text, L"%08lx-%08lx%08lx", info.dwVolumeSerialNumber, info.nFileIndexHigh,
              info.nFileIndexLow);
  return text;
}

int64_t FreeBytesOf(const std::wstring& folder) {
  ULARGE_INTEGER available;
  // With the trailing backslash a share's path needs. A folder where another
  // volume is mounted answers for that volume.
  const std::wstring asFolder = folder.empty() || folder.back() == L'\\' ? folder : folder + L"\\";
  if (!::GetDiskFreeSpaceExW(asFolder.c_str(), &available, nullptr, nullptr)) return -1;
  return available.QuadPart > INT64_MAX ? INT64_MAX : static_cast<int64_t>(available.QuadPart);
}

void ClearReadOnly(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      !(attributes & FILE_ATTRIBUTE_READONLY))
    return;
  ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

std::wstring TemporaryFor(const std::wstring& target) { return target + L".tmp"; }

void WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  const std::wstring temporary = TemporaryFor(path);
  {
    FileHandle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) ThrowLastError();
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr)) {
      const DWORD code = ::GetLastError();
      file.reset();
      ::DeleteFileW(temporary.c_str());
      ::SetLastError(code);
      ThrowLastError();
    }
  }
  if (!ReplaceWithTemporary(temporary, path)) ThrowLastError();
}

bool ReplaceWithTemporary(const std::wstring& temporary, const std::wstring& target) {
  bool onDisk = false;
  {
    FileHandle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    onDisk = file && ::FlushFileBuffers(file.get());
  }
  if (onDisk && ::MoveFileExW(temporary.c_str(), target.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  const DWORD code = ::GetLastError();
  ::DeleteFileW(temporary.c_str());
  ::SetLastError(code);
  return false;
}

bool ReplaceWithCopy(const std::wstring& source, const std::wstring& target) {
  const std::wstring copy = TemporaryFor(target);
  if (::CopyFileW(source.c_str(), copy.c_str(), FALSE)) {
    // The copy takes the source's attributes: read-only, it could be neither
    // flushed nor deleted, and would make `target` read-only in turn.
    ClearReadOnly(copy);
    return ReplaceWithTemporary(copy, target);
  }
  const DWORD code = ::GetLastError();
  ::DeleteFileW(copy.c_str());
  ::SetLastError(code);
  return false;
}

bool IsLink(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Where the part of `path` below `base` starts; npos when `path` is not inside it.
size_t BelowBase(const std::wstring& base, const std::wstring& path) {
  size_t length = base.size();
  while (length > 0 && IsSeparator(base[length - 1])) --length;
  if (length == 0 || path.size() <= length + 1 || !IsSeparator(path[length]) ||
      ::CompareStringOrdinal(path.c_str(), static_cast<int>(length), base.c_str(),
                             static_cast<int>(length), TRUE) != CSTR_EQUAL)
    return std::wstring::npos;
  return length + 1;
}

}  // namespace

std::wstring LinkOnPath(const std::wstring& base, const std::wstring& path) {
  const size_t below = BelowBase(base, path);
  if (below == std::wstring::npos) return IsLink(path) ? path : L"";
  for (size_t end = below; end <= path.size(); ++end) {
    if (end < path.size() && !IsSeparator(path[end])) continue;
    if (end == below || IsSeparator(path[end - 1])) continue;  // an empty part
    const std::wstring level = path.substr(0, end);
    const DWORD attributes = ::GetFileAttributesW(level.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return L"";
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return level;
  }
  return L"";
}

bool CreateAdminOnlyFolder(const std::wstring& path) {
  // Protected (P): nothing is inherited from the install folder, which a
  // café may let every user write. Full access for SYSTEM and the
  // administrators, passed on to what is made inside.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", SDDL_REVISION_1, &descriptor, nullptr))
    return false;
  SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
  const bool made = ::CreateDirectoryW(path.c_str(), &security);
  const DWORD code = made ? ERROR_SUCCESS : ::GetLastError();
  ::LocalFree(descriptor);
  if (!made && code == ERROR_ALREADY_EXISTS && DirectoryExists(path)) return true;
  ::SetLastError(code);
  return made;
}

bool DeleteTree(const std::wstring& dir) {
  bool complete = true;
  if (::GetFileAttributesW(dir.c_str()) != INVALID_FILE_ATTRIBUTES && !IsLink(dir)) {
    WIN32_FIND_DATAW entry;
    FindHandle find(::FindFirstFileW((dir + L"\\*").c_str(), &entry));
    if (find) {
      do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring full = dir + L"\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          complete = DeleteTree(full) && complete;
        else
          complete = ::DeleteFileW(full.c_str()) && complete;
      } while (::FindNextFileW(find.get(), &entry));
    }
  }
  return ::RemoveDirectoryW(dir.c_str()) && complete;
}

}  // namespace win
