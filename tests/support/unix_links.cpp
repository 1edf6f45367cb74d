#include "unix_links.h"

#include <windows.h>

#include <cstdlib>
#include <functional>

#include "win/handles.h"
#include "win/strings.h"

namespace testfiles {
namespace {

// The Unix path Wine gives a Windows path (the last part need not exist).
std::string UnixPath(const std::wstring& path) {
  using Converter = char*(CDECL*)(const wchar_t*);
  const auto convert = reinterpret_cast<Converter>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  char* name = convert ? convert(path.c_str()) : nullptr;
  if (!name) return "";
  std::string text = name;
  ::HeapFree(::GetProcessHeap(), 0, name);
  return text;
}

// Runs a host program and waits until `done` holds (at most 30 s). Wine
// gives a Unix program no process handle to wait on, only its effect.
bool RunHost(const std::string& commandLine, const std::function<bool()>& done) {
  std::wstring line = win::Utf8ToWide(commandLine);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &started))
    return false;
  // For a Unix program Wine gives no process and leaves hThread undefined:
  // closing that value closed whatever handle of ours had it (a socket).
  win::Handle process(started.hProcess);
  win::Handle thread(started.hProcess ? started.hThread : nullptr);
  for (int waited = 0; waited < 30000; waited += 20) {
    if (done()) return true;
    ::Sleep(20);
  }
  return done();
}

bool IsFolderLink(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool Missing(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

bool MakeFolderLink(const std::wstring& link, const std::wstring& target) {
  const std::string from = UnixPath(link);
  const std::string to = UnixPath(target);
  return !from.empty() && !to.empty() &&
         RunHost("/bin/ln -s " + Quoted(to) + " " + Quoted(from),
                 [&] { return IsFolderLink(link); });
}

bool RemoveLink(const std::wstring& link) {
  const std::string path = UnixPath(link);
  return !path.empty() && RunHost("/bin/rm -f " + Quoted(path), [&] { return Missing(link); });
}

bool RemoveTreeWithLinks(const std::wstring& dir) {
  if (Missing(dir)) return true;
  const std::string path = UnixPath(dir);
  // rm never follows a link it removes.
  return !path.empty() && RunHost("/bin/rm -rf " + Quoted(path), [&] { return Missing(dir); });
}

bool MapDrive(wchar_t letter, const wchar_t* folder) {
  const char* prefix = std::getenv("WINEPREFIX");
  if (!prefix) return false;
  // Wine's drive links are named in lower case ("c:").
  const std::string device =
      std::string(prefix) + "/dosdevices/" + static_cast<char>(letter | 0x20) + ":";
  const std::wstring root = {letter, L':', L'\\'};
  if (!folder) return RunHost("/bin/rm -f " + Quoted(device), [&] { return Missing(root); });
  const std::string to = UnixPath(folder);
  return !to.empty() && RunHost("/bin/ln -sfn " + Quoted(to) + " " + Quoted(device),
                                [&] { return !Missing(root); });
}

bool MapShare(const std::string& host, const std::string& share, const wchar_t* folder) {
  const char* prefix = std::getenv("WINEPREFIX");
  if (!prefix) return false;
  const std::string hostDir = std::string(prefix) + "/dosdevices/unc/" + host;
  const std::wstring root =
      L"\\\\" + win::Utf8ToWide(host) + L"\\" + win::Utf8ToWide(share) + L"\\";
  if (!folder) return RunHost("/bin/rm -rf " + Quoted(hostDir), [&] { return Missing(root); });
  const std::string to = UnixPath(folder);
  const std::string link = hostDir + "/" + share;
  return !to.empty() &&
         RunHost("/bin/sh -c \"mkdir -p '" + hostDir + "' && ln -sfn '" + to + "' '" + link + "'\"",
                 [&] { return !Missing(root); });
}

}  // namespace testfiles
