// An INI file read through the Windows private-profile functions: system code
// page, names compared without regard to case, quotes and blanks trimmed the
// Windows way. The path must be absolute (a bare name would mean the Windows
// folder).
#pragma once

#include <string>
#include <vector>

namespace settings {

class IniFile {
 public:
  explicit IniFile(std::wstring path) : path_(std::move(path)) {}

  std::vector<std::wstring> SectionNames() const;
  std::wstring ReadString(const std::wstring& section, const std::wstring& key,
                          const std::wstring& fallback) const;
  int ReadInteger(const std::wstring& section, const std::wstring& key, int fallback) const;

  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

}  // namespace settings
