#include "settings/ini_file.h"

#include <windows.h>

#include "settings/updater_settings.h"
#include "win/error.h"
#include "win/files.h"

namespace settings {
namespace {

// The private-profile calls truncate silently; grow until the answer fits.
template <class Call>
std::wstring ReadGrowing(Call call, DWORD slack) {
  std::wstring buffer(2048, L'\0');
  for (;;) {
    DWORD n = call(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n + slack < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(buffer.size() * 4);
  }
}

[[noreturn]] void ThrowWriteRefused(const std::wstring& path, DWORD code) {
  throw win::Error(L"Unable to write to " + path + L": " + win::SystemErrorText(code));
}

}  // namespace

std::vector<std::wstring> IniFile::SectionNames() const {
  std::wstring all = ReadGrowing(
      [&](wchar_t* b, DWORD n) { return ::GetPrivateProfileSectionNamesW(b, n, path_.c_str()); },
      2);
  std::vector<std::wstring> names;
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find(L'\0', start);
    if (end == std::wstring::npos) end = all.size();
    if (end > start) names.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::wstring IniFile::ReadString(const std::wstring& section, const std::wstring& key,
                                 const std::wstring& fallback) const {
  return ReadGrowing(
      [&](wchar_t* b, DWORD n) {
        return ::GetPrivateProfileStringW(section.c_str(), key.c_str(), fallback.c_str(), b, n,
                                          path_.c_str());
      },
      1);
}

int IniFile::ReadInteger(const std::wstring& section, const std::wstring& key, int fallback) const {
  // A missing key reads as empty, which is "not a number" and gives the fallback.
  return ParseIniInteger(ReadString(section, key, L""), fallback);
}

void IniFile::WriteString(const std::wstring& section, const std::wstring& key,
                          const std::wstring& value) const {
  if (!::WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), path_.c_str()))
    ThrowWriteRefused(shownAs_, ::GetLastError());
}

void IniFile::WriteInteger(const std::wstring& section, const std::wstring& key, int value) const {
  WriteString(section, key, std::to_wstring(value));
}

void IniFile::Rewrite(const std::function<void(const IniFile& copy)>& writes) const {
  // Replacing a read-only file would get past what makes it read-only.
  const DWORD attributes = ::GetFileAttributesW(path_.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    ThrowWriteRefused(path_, ERROR_ACCESS_DENIED);

  const IniFile copy(win::TemporaryFor(path_), path_);
  const wchar_t* copyPath = copy.path_.c_str();
  ::DeleteFileW(copyPath);  // never built on what an interrupted rewrite left
  if (attributes != INVALID_FILE_ATTRIBUTES && !::CopyFileW(path_.c_str(), copyPath, FALSE)) {
    const DWORD code = ::GetLastError();
    ::DeleteFileW(copyPath);
    ThrowWriteRefused(path_, code);
  }
  try {
    writes(copy);
  } catch (...) {
    ::DeleteFileW(copyPath);
    throw;
  }
  if (!win::ReplaceWithTemporary(copy.path_, path_)) ThrowWriteRefused(path_, ::GetLastError());
}

}  // namespace settings
