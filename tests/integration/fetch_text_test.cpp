// The self-update's text fetch against the fault server and nginx.
#include "net/fetch_text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "dialogs.h"
#include "net/http_client.h"
#include "servers.h"
#include "ui/synchronize.h"
#include "win/strings.h"
#include "window_waits.h"

namespace {

TEST(FetchBytes, ByDefaultTheMessageIsABoxOnTheUiThread) {
  ui::InitUiThread();  // this thread plays the UI thread
  net::FetchPolicy policy;
  policy.firstPauseMs = 0;
  policy.attempts = 1;
  std::wstring url = itest::FaultPortUrl(L"https://127.0.0.1", L"/zero");

  // Shared with the threads, which a failed hand-over leaves running: they
  // must never outlive what they write to.
  struct Shared {
    std::atomic<bool> done{false};
    std::optional<std::string> result{"not fetched"};
    std::wstring boxText;
  };
  auto shared = std::make_shared<Shared>();
  std::thread worker([shared, url, policy] {
    shared->result = net::FetchBytes(url, policy);
    shared->done = true;
  });
  // The box runs its own modal loop on this thread, so another thread reads and answers it.
  std::thread user([shared] {
    auto box = uidriver::WaitForDialog(::GetCurrentProcessId(), 20000);
    if (!box) return;
    shared->boxText = uidriver::DialogText(box->hwnd);
    uidriver::AnswerDialog(box->hwnd, uidriver::Button::kOk);
  });
  const ULONGLONG deadline = ::GetTickCount64() + 30000;
  while (!shared->done && ::GetTickCount64() < deadline) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  user.join();  // bounded by its own wait
  if (!shared->done) {
    worker.detach();  // stuck in the hand-over: report, and let the other tests run
    FAIL() << "the worker's message never came back within 30 s";
  }
  worker.join();
  EXPECT_EQ(shared->result, std::nullopt);
  EXPECT_EQ(shared->boxText,
            L"Lỗi khi kết nối: Unsupported URL scheme: https. Hãy báo cho admin để xử lý nhé (1).");
}

}  // namespace
