// An INI file read and written through the Windows private-profile functions:
// system code page, names compared without regard to case, quotes and blanks
// trimmed the Windows way. A write changes one key and leaves the other lines
// to the system. The path must be absolute (a bare name would mean the
// Windows folder).
#pragma once

#include <functional>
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
  void WriteString(const std::wstring& section, const std::wstring& key,
                   const std::wstring& value) const;
  void WriteInteger(const std::wstring& section, const std::wstring& key, int value) const;

  // All of `writes` or none: they are made on a copy of the file (or on a
  // new file when there is none) beside it, which then replaces it in one
  // step. Throws win::Error naming this file at the first refusal, which
  // leaves the file as it was and no copy behind.
  void Rewrite(const std::function<void(const IniFile& copy)>& writes) const;

  const std::wstring& path() const { return path_; }

 private:
  // A file made to replace `shownAs`, whose name its errors give.
  IniFile(std::wstring path, std::wstring shownAs)
      : path_(std::move(path)), shownAs_(std::move(shownAs)) {}

  std::wstring path_;
  std::wstring shownAs_ = path_;
};

}  // namespace settings
