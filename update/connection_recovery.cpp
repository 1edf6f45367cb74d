/*
 * Leads the user from failed connections to a restart with IPv6 switched off in the registry.
 * OfferIPv6Recovery runs the steps in order: check the setting, ask, write it, announce it,
 * restart. Each step runs only if the one before allowed it, so nothing is written without a yes
 * and a failed write does not restart the updater.
 */
#include "update/connection_recovery.h"

#include <windows.h>

#include <string>

#include "update/names.h"
#include "win/files.h"
#include "win/processes.h"

namespace update {
namespace {

constexpr wchar_t kTcpip6Parameters[] = L"SYSTEM\\CurrentControlSet\\Services\\Tcpip6\\Parameters";
constexpr wchar_t kDisabledComponents[] = L"DisabledComponents";
// Shared by the check and the write, so a value DisableIPv6 has stored makes IsIPv6Enabled return
// false and the offer is not repeated.
constexpr DWORD kAllDisabled = 0xFFFFFFFF;

}  // namespace

bool IsIPv6Enabled() {
  win::RegKey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTcpip6Parameters, 0, KEY_READ, key.put()) !=
      ERROR_SUCCESS)
    return true;
  DWORD type = 0, value = 0, size = sizeof value;
  if (::RegQueryValueExW(key.get(), kDisabledComponents, nullptr, &type,
                         reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
    return true;
  // Only this exact DWORD counts as off. A value with just some bits set, such as 0x20, still
  // reads as enabled.
  return !(type == REG_DWORD && size == sizeof value && value == kAllDisabled);
}

bool DisableIPv6() {
  win::RegKey key;
  // Opening does not create a missing key, and full access under HKEY_LOCAL_MACHINE normally needs
  // administrator rights; either way the result is false and nothing changes.
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTcpip6Parameters, 0, KEY_ALL_ACCESS, key.put()) !=
      ERROR_SUCCESS)
    return false;
  DWORD value = kAllDisabled;
  return ::RegSetValueExW(key.get(), kDisabledComponents, 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS;
}

void RestartUpdater(RunDisplay& display) {
  const std::wstring path = win::CurrentDirectory() + L"\\" + kLauncherName;
  if (!win::FileExists(path)) {
    display.ShowError(L"Không tìm thấy file AutoupdateVindoran.exe để khởi động lại!");
    return;
  }
  // The quotes keep a path with spaces together as the first argument, apart from the switch.
  std::wstring commandLine = L"\"" + path + L"\" " + kRestartDelaySwitch;
  if (win::StartProcess({path, commandLine, win::CurrentDirectory()})) {
    ::Sleep(1000);
    display.EndProcess();
  }
  // Read before the message is built, since later calls may overwrite the thread's last error.
  const long code = static_cast<long>(::GetLastError());
  display.ShowError(L"Không thể khởi động lại ứng dụng.\nMã lỗi: " + std::to_wstring(code) +
                    L"\nVui lòng khởi động lại thủ công: " + path);
}

void OfferIPv6Recovery(RunDisplay& display) {
  if (!IsIPv6Enabled()) return;
  if (!display.AskYesNo(
          L"Không thể kết nối sau 30 lần thử. Có thể do xung đột IPv6.\n\nHệ thống phát hiện IPv6 "
          L"đang được bật.\nBạn có muốn tắt IPv6 để cải thiện kết nối?\n\nLưu ý: Sau khi tắt IPv6, "
          L"ứng dụng sẽ khởi động lại."))
    return;
  if (!DisableIPv6()) {
    display.ShowError(
        L"Không thể tắt IPv6. Vui lòng chạy ứng dụng với quyền Administrator hoặc tắt IPv6 thủ "
        L"công.");
    return;
  }
  display.ShowNotice(L"Đã tắt IPv6 thành công!\nỨng dụng sẽ khởi động lại để áp dụng thay đổi.");
  RestartUpdater(display);
}

}  // namespace update
