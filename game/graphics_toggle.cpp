#include "game/graphics_toggle.h"

#include <windows.h>

#include "win/command_line.h"
#include "win/error.h"
#include "win/processes.h"

namespace game {
namespace {

std::wstring PowerShellCommand(const wchar_t* adapter, const wchar_t* verb) {
  return std::wstring(
             L"powershell.exe -Command \"Get-PnpDevice | Where-Object {$_.FriendlyName -like '*") +
         adapter + L"*'} | " + verb + L"-PnpDevice -Confirm:$false\"";
}

}  // namespace

const std::array<std::wstring, 4>& AdapterCommandLines() {
  static const std::array<std::wstring, 4> lines = {
      PowerShellCommand(L"Intel(R) Iris(R) Xe Graphics", L"Disable"),
      PowerShellCommand(L"Intel(R) UHD Graphics", L"Disable"),
      PowerShellCommand(L"Intel(R) Iris(R) Xe Graphics", L"Enable"),
      PowerShellCommand(L"Intel(R) UHD Graphics", L"Enable"),
  };
  return lines;
}

std::wstring SystemPowerShellPath() {
  wchar_t folder[MAX_PATH];
  UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
  return std::wstring(folder, n) + L"\\WindowsPowerShell\\v1.0\\powershell.exe";
}

std::wstring RunHiddenCommand(const std::wstring& commandLine) {
  const std::wstring program = SystemPowerShellPath();
  const win::Handle process = win::StartProcess(
      {program, L"\"" + program + L"\" " + win::ArgumentsOf(commandLine), L"", true});
  if (!process) return L"Lỗi khi thực thi lệnh: " + win::SystemErrorText(::GetLastError());
  ::WaitForSingleObject(process.get(), INFINITE);
  return {};
}

}  // namespace game
