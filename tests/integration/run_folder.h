// A throw-away install folder inside a folder of its own, which is the
// current directory while it lives, as the updater's folder is for a run.
#pragma once

#include <windows.h>

#include <string>

#include "test_files.h"
#include "update/release_store.h"

namespace itest {

class RunFolder {
 public:
  // `root` is made afresh with the install folder in it.
  explicit RunFolder(std::wstring root) : root_(std::move(root)), path_(root_ + L"\\install") {
    testfiles::RemoveTree(root_);
    ::CreateDirectoryW(root_.c_str(), nullptr);
    ::CreateDirectoryW(path_.c_str(), nullptr);
    wchar_t old[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, old);
    oldDir_ = old;
    ::SetCurrentDirectoryW(path_.c_str());
    // A fresh install has accepted no release yet.
    ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, update::kReleasesKey,
                         update::ReleaseValueName(path_).c_str());
  }
  ~RunFolder() {
    ::SetCurrentDirectoryW(oldDir_.c_str());
    testfiles::RemoveTree(root_);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  // The folder around the install, which a run must leave as it is.
  const std::wstring& root() const { return root_; }
  const std::wstring& path() const { return path_; }
  std::wstring File(const std::wstring& name) const { return path_ + L"\\" + name; }
  void Write(const std::wstring& name, const std::string& bytes) const {
    testfiles::WriteBytes(File(name), bytes);
  }
  std::string Read(const std::wstring& name) const { return testfiles::ReadBytes(File(name)); }

 private:
  const std::wstring root_;
  const std::wstring path_;
  std::wstring oldDir_;
};

}  // namespace itest
