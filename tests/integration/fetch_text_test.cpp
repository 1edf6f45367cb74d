// The self-update's text fetch against the fault server and nginx.
#include "net/fetch_text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dialogs.h"
#include "net/http_client.h"
#include "servers.h"
#include "ui/synchronize.h"
#include "window_waits.h"
#include "win/strings.h"

namespace {

using itest::FaultUrl;

// The shipped attempts and message, with waits shrunk; messages are recorded.
struct FastPolicy {
  std::vector<std::wstring> shown;
  net::FetchTextPolicy policy;
  FastPolicy() {
    policy.firstPauseMs = 0;
    policy.retryPauseMs = 0;
    policy.connectTimeoutMs = 5000;
    policy.readTimeoutMs = 5000;
    policy.showMessage = [this](const std::wstring& text) { shown.push_back(text); };
  }
};

std::string Get(const std::wstring& url) {
  auto client = net::MakeHttpClient();
  net::StringSink sink;
  client->Get(url, sink);
  return sink.bytes;
}

TEST(FetchText, BodiesBecomeTextThroughTheAnsiCodePage) {
  itest::PutWwwFile("itest/md5.txt", "0123456789abcdef0123456789abcdef");
  const std::string kHigh = "V\xC3\xA0o";  // "Vào" in UTF-8
  struct Case {
    std::wstring url;
    std::wstring text;
  } cases[] = {
      {FaultUrl(L"/empty"), L""},
      {FaultUrl(L"/zero"), L"0"},  // the same as a failure, as callers must accept
      {FaultUrl(L"/bytes/high"), win::AnsiToWide(kHigh)},
      {itest::NginxUrl(L"/itest/md5.txt"), L"0123456789abcdef0123456789abcdef"},
  };
  FastPolicy fast;
  for (const Case& c : cases) EXPECT_EQ(net::FetchText(c.url, fast.policy), c.text) << win::WideToUtf8(c.url);
  EXPECT_TRUE(fast.shown.empty());
  EXPECT_EQ(net::BodyText(kHigh), win::AnsiToWide(kHigh));
  if (::GetACP() != CP_UTF8) {
    EXPECT_NE(net::BodyText(kHigh), L"V\u00e0o");  // accents do not survive
  }
}

TEST(FetchText, SucceedsOnTheLastOfThirtyAttempts) {
  Get(FaultUrl(L"/reset"));
  FastPolicy fast;
  EXPECT_EQ(net::FetchText(FaultUrl(L"/count/29/a"), fast.policy), L"ok");
  EXPECT_TRUE(fast.shown.empty());
}

TEST(FetchText, GivesUpAfterThirtyFailuresWithTheMessage) {
  Get(FaultUrl(L"/reset"));
  FastPolicy fast;
  EXPECT_EQ(net::FetchText(FaultUrl(L"/count/30/b"), fast.policy), L"0");
  ASSERT_EQ(fast.shown.size(), 1u);
  EXPECT_EQ(fast.shown[0],
            L"Lỗi khi kết nối: HTTP/1.1 500 Internal Server Error. Hãy báo cho admin để xử lý nhé (1).");
  // Exactly thirty attempts were made: the thirty-first request is the first to succeed.
  EXPECT_EQ(Get(FaultUrl(L"/count/30/b")), "ok");
}

TEST(FetchText, ByDefaultTheMessageIsABoxOnTheUiThread) {
  ui::InitUiThread();  // this thread plays the UI thread
  net::FetchTextPolicy policy;
  policy.firstPauseMs = 0;
  policy.attempts = 1;
  std::wstring url = itest::FaultPortUrl(L"https://127.0.0.1", L"/zero");

  std::atomic<bool> done{false};
  std::wstring result;
  std::thread worker([&] {
    result = net::FetchText(url, policy);
    done = true;
  });
  // The box runs its own modal loop on this thread, so another thread reads and answers it.
  std::wstring boxText;
  std::thread user([&] {
    auto box = uidriver::WaitForDialog(::GetCurrentProcessId(), 20000);
    if (!box) return;
    boxText = uidriver::DialogText(box->hwnd);
    uidriver::AnswerDialog(box->hwnd, uidriver::Button::kOk);
  });
  while (!done) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  worker.join();
  user.join();
  EXPECT_EQ(result, L"0");
  EXPECT_EQ(boxText, L"Lỗi khi kết nối: Unsupported URL scheme: https. Hãy báo cho admin để xử lý nhé (1).");
}

}  // namespace
