// An INI file read and written through the Windows private-profile functions:
// system code page, names compared without regard to case, quotes and blanks
// trimmed the Windows way. A write changes one key and leaves the other lines
// to the system. The path must be absolute (a bare name would mean the
// Windows folder).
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

  // Throw win::Error naming the file when the system refuses the write.
  void WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value) const;
  void WriteInteger(const std::wstring& section, const std::wstring& key, int value) const;

  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

}  // namespace settings
