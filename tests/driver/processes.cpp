#include "processes.h"

#include <tlhelp32.h>

#include <system_error>

#include "console_out.h"
#include "text_compare.h"

namespace uidriver {
namespace {

// TerminateProcess only starts the end; the process is gone once its handle signals.
constexpr DWORD kEndWaitMs = 10000;
// How long a folder's clean-up keeps ending what appears in it.
constexpr DWORD kCleanUpMs = 10000;

bool IsPath(const std::wstring& s) { return s.find_first_of(L"\\/") != std::wstring::npos; }

std::wstring ImagePath(DWORD pid) {
  win::Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return {};
  std::wstring path(MAX_PATH * 4, L'\0');
  DWORD size = static_cast<DWORD>(path.size());
  if (!::QueryFullProcessImageNameW(process.get(), 0, path.data(), &size)) return {};
  path.resize(size);
  return path;
}

// Both sides go through GetFullPathNameW so "a/b.exe" and "A\\B.EXE" compare equal.
std::wstring Normalized(const std::wstring& path) {
  DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  size = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  full.resize(size);
  return full;
}

void Kill(const std::vector<DWORD>& pids) {
  std::vector<win::Handle> dying;
  for (DWORD pid : pids) {
    win::Handle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
    if (process && ::TerminateProcess(process.get(), 1)) dying.push_back(std::move(process));
  }
  for (const win::Handle& process : dying) ::WaitForSingleObject(process.get(), kEndWaitMs);
}

}  // namespace

std::vector<DWORD> FindProcessesIn(const std::wstring& folder) {
  std::vector<DWORD> pids;
  win::FileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return pids;
  std::wstring prefix = Normalized(folder);
  if (!prefix.empty() && prefix.back() != L'\\') prefix += L'\\';
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
       more = ::Process32NextW(snapshot.get(), &entry)) {
    const std::wstring image = Normalized(ImagePath(entry.th32ProcessID));
    if (image.size() > prefix.size() && SameText(image.substr(0, prefix.size()), prefix))
      pids.push_back(entry.th32ProcessID);
  }
  return pids;
}

std::vector<DWORD> FindProcesses(const std::wstring& imageNameOrPath) {
  std::vector<DWORD> pids;
  win::FileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return pids;
  const bool byPath = IsPath(imageNameOrPath);
  const std::wstring wanted = byPath ? Normalized(imageNameOrPath) : imageNameOrPath;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
       more = ::Process32NextW(snapshot.get(), &entry)) {
    const bool match = byPath ? SameText(Normalized(ImagePath(entry.th32ProcessID)), wanted)
                              : SameText(entry.szExeFile, wanted);
    if (match) pids.push_back(entry.th32ProcessID);
  }
  return pids;
}

bool Process::IsRunning() const {
  return handle_ && ::WaitForSingleObject(handle_.get(), 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> Process::WaitExit(DWORD timeoutMs) const {
  if (!handle_ || ::WaitForSingleObject(handle_.get(), timeoutMs) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  if (!::GetExitCodeProcess(handle_.get(), &code)) return std::nullopt;
  return code;
}

bool Process::Kill(UINT exitCode) {
  if (!IsRunning()) return static_cast<bool>(handle_);
  ::TerminateProcess(handle_.get(), exitCode);
  return ::WaitForSingleObject(handle_.get(), kEndWaitMs) == WAIT_OBJECT_0;
}

Process Attach(DWORD pid) {
  return Process(
      win::Handle(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)), pid);
}

Process Start(const std::wstring& exePath, const std::wstring& arguments,
              const std::wstring& currentDir) {
  std::wstring commandLine = L"\"" + exePath + L"\"";
  if (!arguments.empty()) commandLine += L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // Wine now and then fails a start with an internal error on a loaded
  // machine; the same start a moment later goes through.
  for (int attempt = 1;; ++attempt) {
    if (::CreateProcessW(exePath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         currentDir.empty() ? nullptr : currentDir.c_str(), &startup, &info))
      break;
    const DWORD error = ::GetLastError();
    if (error != ERROR_INTERNAL_ERROR || attempt == 3)
      throw std::system_error(static_cast<int>(error), std::system_category(),
                              "CreateProcessW failed");
    ::Sleep(500);
  }
  win::Handle thread(info.hThread);  // not needed, only closed
  return Process(win::Handle(info.hProcess), info.dwProcessId);
}

void KillAll(const std::wstring& imageName) { Kill(FindProcesses(imageName)); }

bool KillAllIn(const std::wstring& folder) {
  // One snapshot is not enough: a launcher ended just after it may already
  // have started its working copy.
  const ULONGLONG deadline = ::GetTickCount64() + kCleanUpMs;
  for (;;) {
    const std::vector<DWORD> pids = FindProcessesIn(folder);
    if (pids.empty()) return true;
    if (::GetTickCount64() >= deadline) {
      std::wstring left;
      for (DWORD pid : pids) left += L"\n  " + std::to_wstring(pid) + L" " + ImagePath(pid);
      Err(L"uidriver: gave up ending the processes of " + folder + L" after " +
          std::to_wstring(kCleanUpMs / 1000) + L" s; still running:" + left + L"\n");
      return false;
    }
    Kill(pids);
    ::Sleep(50);  // one that will not end must not make this spin
  }
}

}  // namespace uidriver
