// The client through the current user's proxy settings, as Wine's WinHTTP
// reads them from the registry, against tests/servers/proxy_server.py.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/http_client.h"
#include "servers.h"
#include "user_proxy_settings.h"
#include "win/handles.h"
#include "win/strings.h"
#include "win/winsock_session.h"

namespace {

using itest::kProxyDetect;
using itest::kProxyDirect;
using itest::kProxyFixed;
using itest::kProxyScript;
using itest::UserProxySettings;

std::string Local(int port) { return "127.0.0.1:" + std::to_string(port); }

// What the player reads when the proxy at loopback port `port` wants a logon it does not get.
std::wstring LogonText(int port) {
  return L"M\u00e1y ch\u1ee7 proxy " + win::Utf8ToWide(Local(port)) +
         L" y\u00eau c\u1ea7u \u0111\u0103ng nh\u1eadp";
}

// A control request to the forward proxy (see tests/servers/proxy_server.py).
void ProxyControl(const std::wstring& pathAndQuery) {
  auto client = net::MakeHttpClient();
  client->SetReadTimeout(5000);
  net::StringSink sink;
  client->Get(L"http://127.0.0.1:" + std::to_wstring(itest::ProxyPort()) + pathAndQuery, sink);
}

using SavedLogon = itest::SavedProxyLogon;

// The logon tests/servers/ntlm.py's proxy accepts.
constexpr wchar_t kProxyUser[] = L"PROXYTEST\\player";
constexpr wchar_t kProxyPassword[] = L"Vindoran-proxy-7";

using itest::ProxySaw;

class ProxyTest : public ::testing::Test {
 protected:
  // A run that crashed mid-row left its record and logon in the prefix:
  // undone before the first row, as after the last.
  static void SetUpTestSuite() { itest::PutBackProxyState(); }
  static void TearDownTestSuite() { itest::PutBackProxyState(); }

  void SetUp() override {
    itest::PutWwwFile("proxied/hello.txt", "hello through");
    ProxyControl(L"/forget");
  }

  // Runs a GET with a new client (which reads the settings afresh; detection,
  // where they ask for it, by `detection` or the process's); returns the
  // error text, "" when it succeeded.
  std::wstring Get(const std::wstring& url, std::string* body = nullptr,
                   net::ProxyDetection* detection = nullptr) {
    auto client = detection ? net::MakeHttpClient(*detection) : net::MakeHttpClient();
    client->SetConnectTimeout(5000);
    client->SetReadTimeout(5000);
    net::StringSink sink;
    try {
      client->Get(url, sink);
    } catch (const win::Error& e) {
      return e.text();
    }
    if (body) *body = sink.bytes;
    return L"";
  }

  // A GET, a HEAD and a GET of the proxied hello.txt by one client through
  // the fixed proxy at `proxyPort`; both GETs must bring the file.
  void GetHeadGetThrough(int proxyPort, const std::string& bypass) {
    UserProxySettings settings(kProxyFixed, Local(proxyPort), bypass);
    auto client = net::MakeHttpClient();
    client->SetReadTimeout(5000);
    net::StringSink first, second;
    client->Get(ProxiedUrl(L"/proxied/hello.txt"), first);
    client->Head(ProxiedUrl(L"/proxied/hello.txt"));
    client->Get(ProxiedUrl(L"/proxied/hello.txt"), second);
    EXPECT_EQ(first.bytes, "hello through");
    EXPECT_EQ(second.bytes, "hello through");
    EXPECT_EQ(client->ResponseCode(), 200);
  }

  // Two GETs of `url` by one client through the fixed proxy at `proxyPort`;
  // both must bring the file.
  void GetTwiceThrough(int proxyPort, const std::wstring& url) {
    UserProxySettings settings(kProxyFixed, Local(proxyPort), "");
    auto client = net::MakeHttpClient();
    client->SetReadTimeout(5000);
    net::StringSink first, second;
    client->Get(url, first);
    client->Get(url, second);
    EXPECT_EQ(first.bytes, "hello through");
    EXPECT_EQ(second.bytes, "hello through");
  }

  // A name only the proxy can resolve: reaching it proves the proxy carried the request.
  std::wstring ProxiedUrl(const std::wstring& path) {
    const std::wstring nginx = itest::NginxUrl(L"");
    return L"http://origin.proxytest" + nginx.substr(nginx.rfind(L':')) + path;
  }
};

TEST_F(ProxyTest, RequestsGoThroughTheFixedProxyOnOneKeptConnection) {
  GetHeadGetThrough(itest::ProxyPort(), "<local>");
  const std::vector<std::string> saw = ProxySaw();
  const std::string target = win::WideToUtf8(ProxiedUrl(L"/proxied/hello.txt"));
  ASSERT_EQ(saw.size(), 3u);
  const std::string connection = saw[0].substr(0, saw[0].find(' '));
  EXPECT_EQ(saw[0], connection + " GET " + target + " HTTP/1.1");
  EXPECT_EQ(saw[1], connection + " HEAD " + target + " HTTP/1.1");
  EXPECT_EQ(saw[2], connection + " GET " + target + " HTTP/1.1");
}

TEST_F(ProxyTest, SchemeEntriesAndBypassDecideWhatGoesDirect) {
  // The logon proxy refuses everything: any request it carries fails.
  const std::string refusing = Local(itest::LogonProxyPort());
  struct Case {
    std::string proxy;
    std::string bypass;
    bool direct;
  } cases[] = {
      {refusing, "127.0.0.*", true},
      {refusing, "<local>;*.example", false},
      {"https=" + refusing, "", true},
      // The entry for http wins over the one for every scheme before it.
      {Local(itest::ProxyPort()) + ";http=" + refusing, "", false},
  };
  for (const Case& c : cases) {
    UserProxySettings settings(kProxyFixed, c.proxy, c.bypass);
    EXPECT_EQ(Get(itest::NginxUrl(L"/proxied/hello.txt")),
              c.direct ? L"" : LogonText(itest::LogonProxyPort()))
        << c.proxy << " / " << c.bypass;
  }
  EXPECT_TRUE(ProxySaw().empty());
}

TEST_F(ProxyTest, AProxyThatWantsALogonEndsTheRequestWithItsName) {
  UserProxySettings settings(kProxyFixed, Local(itest::LogonProxyPort()), "");
  auto client = net::MakeHttpClient();
  client->SetReadTimeout(5000);
  net::StringSink sink;
  try {
    client->Get(itest::NginxUrl(L"/proxied/hello.txt"), sink);
    ADD_FAILURE() << "the request succeeded";
  } catch (const net::HttpError& e) {
    EXPECT_EQ(e.status(), 407);
    EXPECT_EQ(e.text(), LogonText(itest::LogonProxyPort()));
  }
  EXPECT_TRUE(sink.bytes.empty());
}

TEST_F(ProxyTest, WithoutAProxySettingRequestsGoDirect) {
  // A proxy written down but not switched on, and no record at all.
  {
    UserProxySettings settings(kProxyDirect, Local(itest::LogonProxyPort()), "");
    std::string body;
    EXPECT_EQ(win::WideToUtf8(Get(itest::NginxUrl(L"/proxied/hello.txt"), &body)), "");
    EXPECT_EQ(body, "hello through");
  }
  {
    UserProxySettings none;
    std::string body;
    EXPECT_EQ(win::WideToUtf8(Get(itest::NginxUrl(L"/proxied/hello.txt"), &body)), "");
    EXPECT_EQ(body, "hello through");
  }
  EXPECT_TRUE(ProxySaw().empty());
}

// https goes inside a CONNECT tunnel: the proxy sees the tunnel's target
// and nothing of what passes in it, and one tunnel carries every request.
TEST_F(ProxyTest, HttpsGoesThroughTheProxyInOneTunnel) {
  const std::wstring url = itest::NginxTlsUrl(itest::TlsServer::kGood, L"/proxied/hello.txt");
  GetTwiceThrough(itest::ProxyPort(), url);
  const std::vector<std::string> saw = ProxySaw();
  const std::string authority = win::WideToUtf8(url.substr(8, url.find(L'/', 8) - 8));
  ASSERT_EQ(saw.size(), 1u);
  EXPECT_EQ(saw[0].substr(saw[0].find(' ') + 1), "CONNECT " + authority + " HTTP/1.1");

  // A proxy that wants a logon for the tunnel is named as for plain http.
  UserProxySettings settings(kProxyFixed, Local(itest::LogonProxyPort()), "");
  try {
    net::StringSink sink;
    auto client = net::MakeHttpClient();
    client->SetReadTimeout(5000);
    client->Get(url, sink);
    ADD_FAILURE() << "the request succeeded";
  } catch (const net::HttpError& e) {
    EXPECT_EQ(e.status(), 407);
    EXPECT_EQ(e.text(), LogonText(itest::LogonProxyPort()));
  }
}

// The NTLM proxy's log of one request's logon: the 407 to the bare request,
// our `scheme` token's round, and the answer it accepted; all on connection `c`.
std::vector<std::string> LogonRounds(const std::string& c, const std::string& requestLine,
                                     const std::string& scheme) {
  return {c + " " + requestLine + " | none", c + " " + requestLine + " | " + scheme + " negotiate",
          c + " " + requestLine + " | " + scheme + " authenticate PROXYTEST\\player"};
}

// Each line of `saw` starts as `expected`'s does (the logon's last line
// then names the NT response's length and the verdict).
void ExpectLogonLines(const std::vector<std::string>& saw, const std::vector<std::string>& expected,
                      const char* verdict, const char* what) {
  ASSERT_EQ(saw.size(), expected.size()) << what;
  for (size_t i = 0; i < saw.size(); ++i) {
    EXPECT_EQ(saw[i].substr(0, expected[i].size()), expected[i]) << what << ": " << saw[i];
    const bool answered = saw[i].find(" authenticate ") != std::string::npos;
    if (answered) {
      EXPECT_EQ(saw[i].substr(saw[i].rfind(' ') + 1), verdict) << what << ": " << saw[i];
    }
  }
}

std::string ConnectionOf(const std::string& line) { return line.substr(0, line.find(' ')); }

// With the user's saved logon the NTLM proxy lets the request through after
// two rounds on one connection, which then carries the next requests with
// no further logon: for plain http the same connection, for https the one
// tunnel. Negotiate is chosen where it is offered (Wine's answers with raw
// NTLM tokens); a proxy that offers NTLM alone gets the NTLM package's.
TEST_F(ProxyTest, TheUsersLogonOpensTheNtlmProxy) {
  SavedLogon logon(kProxyUser, kProxyPassword);
  const std::string target = win::WideToUtf8(ProxiedUrl(L"/proxied/hello.txt"));
  const std::wstring secure = itest::NginxTlsUrl(itest::TlsServer::kGood, L"/proxied/hello.txt");
  const std::string authority = win::WideToUtf8(secure.substr(8, secure.find(L'/', 8) - 8));
  struct Case {
    const char* what;
    bool https;
    const wchar_t* offer;  // the proxy's way, or none for Negotiate and NTLM
    const char* scheme;    // the one we answer with
  } cases[] = {
      {"http, both offered", false, nullptr, "Negotiate"},
      {"https, both offered", true, nullptr, "Negotiate"},
      {"http, NTLM alone", false, L"/logon?offer=NTLM", "NTLM"},
      {"https, NTLM alone", true, L"/logon?offer=NTLM", "NTLM"},
  };
  for (const Case& c : cases) {
    SetUp();
    if (c.offer) ProxyControl(c.offer);
    if (c.https)
      GetTwiceThrough(itest::NtlmProxyPort(), secure);
    else
      GetHeadGetThrough(itest::NtlmProxyPort(), "");
    const std::vector<std::string> saw = ProxySaw();
    if (saw.empty()) {
      ADD_FAILURE() << c.what << ": the proxy saw nothing";
      continue;
    }
    const std::string n = ConnectionOf(saw[0]);
    std::vector<std::string> expected;
    if (c.https) {
      expected = LogonRounds(n, "CONNECT " + authority + " HTTP/1.1", c.scheme);
    } else {
      expected = LogonRounds(n, "GET " + target + " HTTP/1.1", c.scheme);
      expected.push_back(n + " HEAD " + target + " HTTP/1.1 | none");
      expected.push_back(n + " GET " + target + " HTTP/1.1 | none");
    }
    ExpectLogonLines(saw, expected, "accepted", c.what);
  }
}

// Without a logon the proxy takes, the request ends with the text that
// names the proxy, as for a proxy that wants a password, and nothing of a
// body is written.
TEST_F(ProxyTest, WithoutALogonTheNtlmProxyIsNamed) {
  struct Case {
    const char* what;
    const wchar_t* password;  // saved for the proxy's host, or none
    bool https;
    const wchar_t* ways = nullptr;  // the proxy's, or none for its usual ones
    size_t refused = 0;             // answers the proxy refused
    size_t lines = 0;               // requests the proxy saw, or 0 for some
  } cases[] = {
      {"no saved logon, http", nullptr, false},
      {"no saved logon, https", nullptr, true},
      {"a wrong password, http", L"not-the-password", false, nullptr, 1, 3},
      {"a wrong password, https", L"not-the-password", true, nullptr, 1, 3},
      // NTLM logs a connection on: the logon cannot go on after a close,
      // whether the proxy says so or just closes.
      {"the proxy closes after its challenge, http", kProxyPassword, false, L"/logon?close=polite",
       0, 2},
      {"the proxy closes after its challenge, https", kProxyPassword, true, L"/logon?close=polite",
       0, 2},
      {"the proxy closes silently after its challenge, http", kProxyPassword, false,
       L"/logon?close=silent", 0, 2},
      {"the proxy closes silently after its challenge, https", kProxyPassword, true,
       L"/logon?close=silent", 0, 2},
  };
  for (const Case& c : cases) {
    SetUp();
    if (c.ways) ProxyControl(c.ways);
    SavedLogon::Forget();
    std::optional<SavedLogon> logon;
    if (c.password) logon.emplace(kProxyUser, c.password);
    const std::wstring url =
        c.https ? itest::NginxTlsUrl(itest::TlsServer::kGood, L"/proxied/hello.txt")
                : ProxiedUrl(L"/proxied/hello.txt");
    net::StringSink sink;
    try {
      UserProxySettings settings(kProxyFixed, Local(itest::NtlmProxyPort()), "");
      auto client = net::MakeHttpClient();
      client->SetReadTimeout(5000);
      client->Get(url, sink);
      ADD_FAILURE() << c.what << ": the request succeeded";
    } catch (const net::HttpError& e) {
      EXPECT_EQ(e.status(), 407) << c.what;
      EXPECT_EQ(e.text(), LogonText(itest::NtlmProxyPort())) << c.what;
    } catch (const win::Error& e) {
      ADD_FAILURE() << c.what << ": " << win::WideToUtf8(e.text());
    }
    EXPECT_TRUE(sink.bytes.empty()) << c.what;
    // The proxy never let a request through; a wrong password was tried
    // once, and only once; a closing proxy got our first token.
    const std::vector<std::string> saw = ProxySaw();
    size_t refused = 0;
    for (const std::string& line : saw) {
      EXPECT_EQ(line.find("accepted"), std::string::npos) << c.what << ": " << line;
      if (line.find(" refused") != std::string::npos) ++refused;
    }
    EXPECT_EQ(refused, c.refused) << c.what;
    if (c.lines) {
      EXPECT_EQ(saw.size(), c.lines) << c.what;
    } else {
      EXPECT_FALSE(saw.empty()) << c.what;
    }
  }
}

// A proxy auto-configuration script, as WinHTTP fetches and runs it for each address.
std::string PacScript(const std::string& answer) {
  return "function FindProxyForURL(url, host) { return \"" + answer + "\"; }\n";
}

// A loopback port that refuses connections: bound for as long as it lives, never listening.
class RefusingPort {
 public:
  RefusingPort() : socket_(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    EXPECT_EQ(::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
    port_ = ::ntohs(address.sin_port);
  }
  int port() const { return port_; }

 private:
  net::Socket socket_;
  int port_ = 0;
};

// What a script names decides the way of each address; a script that cannot
// be had leaves the fixed setting (a proxy, or none: direct), as Windows'
// own stack falls back to it.
TEST_F(ProxyTest, AnAutomaticConfigurationScriptDecidesTheWay) {
  net::EnsureWinsock();
  const RefusingPort refusing;
  const std::string forward = Local(itest::ProxyPort());
  const std::string logon = Local(itest::LogonProxyPort());
  itest::PutWwwFile("pac/to-proxy.pac", PacScript("PROXY " + forward));
  itest::PutWwwFile("pac/direct.pac", PacScript("DIRECT"));
  auto served = [](const wchar_t* path) { return win::WideToUtf8(itest::NginxUrl(path)); };
  const std::string toProxy = served(L"/pac/to-proxy.pac"), direct = served(L"/pac/direct.pac");
  const std::string missing = served(L"/pac/missing.pac");
  const std::string unreachable = "http://" + Local(refusing.port()) + "/proxy.pac";

  const std::wstring proxied = ProxiedUrl(L"/proxied/hello.txt");
  const std::wstring plain = itest::NginxUrl(L"/proxied/hello.txt");
  const std::wstring secure = itest::NginxTlsUrl(itest::TlsServer::kGood, L"/proxied/hello.txt");
  const std::string absolute = "GET " + win::WideToUtf8(proxied) + " HTTP/1.1";
  const std::string tunnel =
      "CONNECT " + win::WideToUtf8(secure.substr(8, secure.find(L'/', 8) - 8)) + " HTTP/1.1";
  struct Case {
    const char* what;
    DWORD flags;
    std::string fixedProxy;
    std::string script;
    std::wstring url;
    std::string proxySaw;  // the one request line the forward proxy gets, or "" for none
  } cases[] = {
      {"http to the script's proxy", kProxyScript, "", toProxy, proxied, absolute},
      {"https in the script's proxy's tunnel", kProxyScript, "", toProxy, secure, tunnel},
      // The fixed proxy would refuse: the script's answer is taken over it.
      {"DIRECT over a fixed proxy", kProxyScript | kProxyFixed, logon, direct, plain, ""},
      {"DIRECT, https", kProxyScript | kProxyFixed, logon, direct, secure, ""},
      {"a script answered 404: the fixed proxy", kProxyScript | kProxyFixed, forward, missing,
       proxied, absolute},
      {"a script answered 404, no fixed proxy: direct", kProxyScript, "", missing, plain, ""},
      {"a script host refusing: the fixed proxy", kProxyScript | kProxyFixed, forward, unreachable,
       proxied, absolute},
      {"a script host refusing, no fixed proxy: direct", kProxyScript, "", unreachable, plain, ""},
      // Loopback has no WPAD server to find.
      {"detection finding nothing, then the script", kProxyDetect | kProxyScript, "", toProxy,
       proxied, absolute},
  };
  for (const Case& c : cases) {
    SetUp();  // the proxy forgets what it saw
    {
      UserProxySettings settings(c.flags, c.fixedProxy, "", c.script);
      // Not the process's: what an earlier row's detection found is kept there.
      net::ProxyDetection detection(net::DetectProxyScript);
      std::string body;
      EXPECT_EQ(win::WideToUtf8(Get(c.url, &body, &detection)), "") << c.what;
      EXPECT_EQ(body, "hello through") << c.what;
    }
    std::string saw;  // the request lines, without their connection numbers
    for (const std::string& line : ProxySaw()) saw += line.substr(line.find(' ') + 1) + "\n";
    EXPECT_EQ(saw, c.proxySaw.empty() ? "" : c.proxySaw + "\n") << c.what;
  }
}

// The user's Windows logon goes only to a proxy that the user's settings
// name as a fixed proxy: one that detection or a script fetched over plain
// http names could be anyone's on the network, and its 407 ends the request
// with its name, as for a proxy that wants a password.
TEST_F(ProxyTest, OnlyAFixedProxyGetsTheUsersLogon) {
  SavedLogon logon(kProxyUser, kProxyPassword);
  const std::string ntlm = Local(itest::NtlmProxyPort());
  itest::PutWwwFile("pac/to-ntlm.pac", PacScript("PROXY " + ntlm));
  const std::wstring script = itest::NginxUrl(L"/pac/to-ntlm.pac");
  const std::wstring secure = itest::NginxTlsUrl(itest::TlsServer::kGood, L"/proxied/hello.txt");
  struct Case {
    const char* what;
    DWORD flags;
    bool https;
    bool logsOn;
  } cases[] = {
      {"fixed, http", kProxyFixed, false, true},
      {"fixed, https", kProxyFixed, true, true},
      {"detected, http", kProxyDetect, false, false},
      {"detected, https", kProxyDetect, true, false},
      {"a script over http, http", kProxyScript, false, false},
      {"a script over http, https", kProxyScript, true, false},
  };
  for (const Case& c : cases) {
    SetUp();
    std::string body;
    std::wstring error;
    {
      UserProxySettings settings(c.flags, c.flags == kProxyFixed ? ntlm : "", "",
                                 c.flags == kProxyScript ? win::WideToUtf8(script) : "");
      // Detection that finds the script at once, as a WPAD answer on the network would.
      net::ProxyDetection detection([script] { return std::optional<std::wstring>(script); });
      error = Get(c.https ? secure : ProxiedUrl(L"/proxied/hello.txt"), &body, &detection);
    }
    const std::vector<std::string> saw = ProxySaw();
    if (c.logsOn) {
      EXPECT_EQ(win::WideToUtf8(error), "") << c.what;
      EXPECT_EQ(body, "hello through") << c.what;
      EXPECT_EQ(saw.size(), 3u) << c.what;
      if (saw.size() == 3u) {
        EXPECT_NE(saw[2].find(" authenticate "), std::string::npos) << c.what << ": " << saw[2];
      }
    } else {
      EXPECT_EQ(error, LogonText(itest::NtlmProxyPort())) << c.what;
      // The bare request, its 407, and nothing after it.
      EXPECT_EQ(saw.size(), 1u) << c.what;
      if (saw.size() == 1u) {
        EXPECT_EQ(saw[0].substr(saw[0].size() - 7), " | none") << c.what << ": " << saw[0];
      }
    }
  }
}

// A detection that waits until it is let go, then names `script`.
class HeldDetection {
 public:
  explicit HeldDetection(std::wstring script) : script_(std::move(script)) {}

  // Its detector, for a ProxyDetection; `held` outlives it whatever the
  // detecting thread still does.
  static net::ProxyDetection::Detector Detector(const std::shared_ptr<HeldDetection>& held) {
    return [held] {
      std::unique_lock<std::mutex> lock(held->mutex_);
      ++held->calls_;
      held->changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held->released_; });
      held->returned_ = true;
      held->changed_.notify_all();
      return std::optional<std::wstring>(held->script_);
    };
  }
  // Lets it go, and waits for it to have answered.
  void Release() {
    std::unique_lock<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(15), [&] { return returned_; });
  }
  int calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  std::wstring script_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  bool returned_ = false;
  int calls_ = 0;
};

// Detection that is not over by our deadline has found nothing: the request
// goes by the fixed setting. That outcome is kept, so a later client neither
// waits again nor takes what the detection found late.
TEST_F(ProxyTest, DetectionPastItsDeadlineLeavesTheFixedProxy) {
  // Found too late: a script naming the proxy that wants a password.
  itest::PutWwwFile("pac/to-logon.pac", PacScript("PROXY " + Local(itest::LogonProxyPort())));
  auto held = std::make_shared<HeldDetection>(itest::NginxUrl(L"/pac/to-logon.pac"));
  net::ProxyDetection detection(HeldDetection::Detector(held), 200);
  std::string before, after;
  {
    UserProxySettings settings(kProxyDetect | kProxyFixed, Local(itest::ProxyPort()), "");
    EXPECT_EQ(win::WideToUtf8(Get(ProxiedUrl(L"/proxied/hello.txt"), &before, &detection)), "");
    held->Release();
    EXPECT_EQ(win::WideToUtf8(Get(ProxiedUrl(L"/proxied/hello.txt"), &after, &detection)), "");
  }
  EXPECT_EQ(before, "hello through");
  EXPECT_EQ(after, "hello through");
  EXPECT_EQ(held->calls(), 1);
  EXPECT_EQ(ProxySaw().size(), 2u);
}

}  // namespace
