// An unreachable update server: the manifest fetch gives up, the IPv6 offer
// follows as the registry says, and Yes restarts the updater.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dialogs.h"
#include "install_folder.h"
#include "processes.h"
#include "servers.h"
#include "tcpip6_parameters.h"
#include "waiting.h"
#include "win/handles.h"
#include "win/strings.h"

namespace e2e {
namespace {

constexpr wchar_t kWorkingCopy[] = L"AutoupdateVindoran.bin";
const std::wstring kOffer =
    L"Không thể kết nối sau 30 lần thử. Có thể do xung đột IPv6.\n\nHệ thống phát hiện IPv6 đang "
    L"được bật.\nBạn có muốn tắt IPv6 để cải thiện kết nối?\n\nLưu ý: Sau khi tắt IPv6, ứng dụng "
    L"sẽ khởi động lại.";
const std::wstring kRunFailed = L"Lỗi tải file cấu hình JSON từ server!";

// Starts the working copy against `closed` and answers the fetch's own
// message; returns the process.
uidriver::Process StartUnreachable(InstallFolder& folder, const itest::ClosedPort& closed) {
  folder.PutApp(kWorkingCopy);
  folder.PutApp();  // the launcher a restart needs
  folder.PutSettings(SettingsText(1, "http://127.0.0.1:" + std::to_string(closed.port()) + "/x/"));
  uidriver::Process app = folder.Start(kWorkingCopy);
  Dialog fetch = WaitForDialog(app.Pid(), 60000);
  EXPECT_TRUE(fetch.hwnd) << "no message of the manifest fetch";
  EXPECT_EQ(fetch.text.rfind(L"Lỗi tải file JSON sau 30 lần thử: ", 0), 0u) << fetch.text;
  EXPECT_GT(fetch.text.size(), std::wstring(L"Lỗi tải file JSON sau 30 lần thử: ").size());
  EXPECT_TRUE(Answer(fetch, uidriver::Button::kOk));
  return app;
}

void ExpectRunFailedAndLocked(const uidriver::Process& app) {
  Dialog failed = WaitForDialog(app.Pid(), 10000);
  EXPECT_EQ(failed.text, kRunFailed);
  ASSERT_TRUE(Answer(failed, uidriver::Button::kOk));
  HWND window = WaitForMainWindow(app.Pid());
  Dialog busy = ClickForDialog(window, app.Pid(), ui::PictureId::b_Img_reUpdate, 10000);
  EXPECT_EQ(busy.text.rfind(L"Hãy chờ quá trình cập nhật", 0), 0u) << busy.text;
  EXPECT_TRUE(Answer(busy, uidriver::Button::kOk));
}

// When the process started, in milliseconds of the system clock; nothing
// when it has already gone.
std::optional<ULONGLONG> StartTimeMs(DWORD pid) {
  win::Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!process || !::GetProcessTimes(process.get(), &created, &exited, &kernel, &user))
    return std::nullopt;
  return ((static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime) / 10000;
}

// Reads the IPv6 offer, answers Yes once it is gone, and returns what comes next.
Dialog AcceptOffer(const uidriver::Process& app) {
  Dialog offer = WaitForDialog(app.Pid(), 10000);
  EXPECT_EQ(offer.text, kOffer);
  if (!Answer(offer, uidriver::Button::kYes)) return {};
  return WaitForDialog(app.Pid(), 10000);
}

TEST(ConnectionRecovery, NoOfferWhenIPv6IsAlreadyOff) {
  Tcpip6Parameters registry(Tcpip6Parameters::State::kDword, 0xFFFFFFFF);
  const itest::ClosedPort closed;
  InstallFolder folder(L"recovery_off");
  uidriver::Process app = StartUnreachable(folder, closed);
  ExpectRunFailedAndLocked(app);
}

TEST(ConnectionRecovery, AMissingKeyCannotBeChanged) {
  Tcpip6Parameters registry(Tcpip6Parameters::State::kNoKey);
  const itest::ClosedPort closed;
  InstallFolder folder(L"recovery_nokey");
  uidriver::Process app = StartUnreachable(folder, closed);
  Dialog error = AcceptOffer(app);
  EXPECT_EQ(error.text,
            L"Không thể tắt IPv6. Vui lòng chạy ứng dụng với quyền Administrator hoặc tắt IPv6 thủ "
            L"công.");
  ASSERT_TRUE(Answer(error, uidriver::Button::kOk));
  EXPECT_FALSE(Tcpip6Parameters::Value());
  ExpectRunFailedAndLocked(app);
}

TEST(ConnectionRecovery, YesTurnsIPv6OffAndRestartsWithTheDelay) {
  Tcpip6Parameters registry(Tcpip6Parameters::State::kDword, 0xFF);  // 0xFF still counts as on
  const itest::ClosedPort closed;
  InstallFolder folder(L"recovery_yes");
  uidriver::Process app = StartUnreachable(folder, closed);
  Dialog done = AcceptOffer(app);
  EXPECT_EQ(done.text, L"Đã tắt IPv6 thành công!\nỨng dụng sẽ khởi động lại để áp dụng thay đổi.");
  EXPECT_EQ(Tcpip6Parameters::Value(), std::optional<DWORD>(0xFFFFFFFF));
  ASSERT_TRUE(Answer(done, uidriver::Button::kOk));

  // The launcher starts with the switch and waits 5 s before it makes the
  // new working copy; the old process ends after 1 s. Measured between the
  // two processes' own start times, whenever this test gets to look.
  std::optional<ULONGLONG> launcherStart;
  ASSERT_TRUE(uidriver::WaitUntil(
      [&] {
        for (DWORD pid : folder.Processes(L"AutoupdateVindoran.exe"))
          launcherStart = StartTimeMs(pid);
        return launcherStart.has_value();
      },
      10000))
      << "the restart's launcher never appeared";
  EXPECT_EQ(app.WaitExit(10000), std::optional<DWORD>(0)) << "the old working copy did not end";
  std::optional<ULONGLONG> copyStart;
  ASSERT_TRUE(uidriver::WaitUntil(
      [&] {
        for (DWORD pid : folder.Processes(kWorkingCopy))
          if (pid != app.Pid()) copyStart = StartTimeMs(pid);
        return copyStart.has_value();
      },
      30000))
      << "the launcher never started the new working copy";
  EXPECT_GE(*copyStart, *launcherStart + 5000) << "the new working copy came without the delay";
  EXPECT_TRUE(uidriver::WaitUntil(
      [&] { return folder.Processes(L"AutoupdateVindoran.exe").empty(); }, 10000))
      << "the launcher did not end after starting the working copy";
}

}  // namespace
}  // namespace e2e
