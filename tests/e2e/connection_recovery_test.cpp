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
#include "win/strings.h"

namespace e2e {
namespace {

constexpr wchar_t kWorkingCopy[] = L"AutoupdateVindoran.bin";
const std::wstring kOffer =
    L"Không thể kết nối sau 30 lần thử. Có thể do xung đột IPv6.\n\nHệ thống phát hiện IPv6 đang "
    L"được bật.\nBạn có muốn tắt IPv6 để cải thiện kết nối?\n\nLưu ý: Sau khi tắt IPv6, ứng dụng "
    L"sẽ khởi động lại.";
const std::wstring kRunFailed = L"Lỗi tải file cấu hình JSON từ server!";

// Starts the working copy against a port where nothing listens and answers
// the fetch's own message; returns the process.
uidriver::Process StartUnreachable(InstallFolder& folder) {
  folder.PutApp(kWorkingCopy);
  folder.PutApp();  // the launcher a restart needs
  folder.PutSettings(SettingsText(1, "http://127.0.0.1:" + std::to_string(itest::ClosedPort()) + "/x/"));
  uidriver::Process app = folder.Start(kWorkingCopy);
  Dialog fetch = WaitForDialog(app.Pid(), 60000);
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
  ClickPicture(window, ui::PictureId::b_Img_reUpdate);
  Dialog busy = WaitForDialog(app.Pid(), 10000);
  EXPECT_EQ(busy.text.rfind(L"Hãy chờ quá trình cập nhật", 0), 0u) << busy.text;
  EXPECT_TRUE(Answer(busy, uidriver::Button::kOk));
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
  InstallFolder folder(L"recovery_off");
  uidriver::Process app = StartUnreachable(folder);
  ExpectRunFailedAndLocked(app);
}

TEST(ConnectionRecovery, AMissingKeyCannotBeChanged) {
  Tcpip6Parameters registry(Tcpip6Parameters::State::kNoKey);
  InstallFolder folder(L"recovery_nokey");
  uidriver::Process app = StartUnreachable(folder);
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
  InstallFolder folder(L"recovery_yes");
  uidriver::Process app = StartUnreachable(folder);
  Dialog done = AcceptOffer(app);
  EXPECT_EQ(done.text, L"Đã tắt IPv6 thành công!\nỨng dụng sẽ khởi động lại để áp dụng thay đổi.");
  EXPECT_EQ(Tcpip6Parameters::Value(), std::optional<DWORD>(0xFFFFFFFF));
  ASSERT_TRUE(Answer(done, uidriver::Button::kOk));

  // The launcher starts with the switch and waits 5 s; the old process ends after 1 s.
  EXPECT_TRUE(folder.WaitForProcess(L"AutoupdateVindoran.exe", 5000));
  EXPECT_EQ(app.WaitExit(5000), std::optional<DWORD>(0));
  EXPECT_EQ(folder.Processes(L"AutoupdateVindoran.exe").size(), 1u);
  EXPECT_TRUE(folder.Processes(kWorkingCopy).empty());  // still waiting
}

}  // namespace
}  // namespace e2e
