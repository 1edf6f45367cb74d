// The client through the current user's proxy settings, as Wine's WinHTTP
// reads them from the registry, against tests/servers/proxy_server.py.
#include <windows.h>

#include <wincred.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "net/winsock_session.h"
#include "servers.h"
#include "user_proxy_settings.h"
#include "win/handles.h"
#include "win/strings.h"

namespace {

using itest::kDirect;
using itest::kFixedProxy;
using itest::UserProxySettings;

std::string Local(int port) { return "127.0.0.1:" + std::to_string(port); }

// A logon the user saved in the Credential Manager for the proxy's host, as
// Windows' NTLM (and Wine's) takes it for the logged-on user's when asked
// with no identity; removed again when it ends.
class SavedLogon {
 public:
  SavedLogon(const std::wstring& user, std::wstring password) : password_(std::move(password)) {
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_DOMAIN_PASSWORD;
    credential.TargetName = const_cast<wchar_t*>(kHost);
    credential.UserName = const_cast<wchar_t*>(user.c_str());
    credential.CredentialBlob = reinterpret_cast<BYTE*>(password_.data());
    credential.CredentialBlobSize = static_cast<DWORD>(password_.size() * sizeof(wchar_t));
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    EXPECT_TRUE(::CredWriteW(&credential, 0)) << ::GetLastError();
  }
  ~SavedLogon() { Forget(); }
  // None at all, as for a user who never saved one.
  static void Forget() { ::CredDeleteW(kHost, CRED_TYPE_DOMAIN_PASSWORD, 0); }

 private:
  static constexpr wchar_t kHost[] = L"127.0.0.1";
  std::wstring password_;
};

// The logon tests/servers/ntlm.py's proxy accepts.
constexpr wchar_t kProxyUser[] = L"PROXYTEST\\player";
constexpr wchar_t kProxyPassword[] = L"Vindoran-proxy-7";

// What the forward proxy has received, one "<connection> <request line>" a line.
std::vector<std::string> ProxySaw() {
  auto client = net::MakeHttpClient();
  client->SetReadTimeout(5000);
  net::StringSink sink;
  client->Get(L"http://127.0.0.1:" + std::to_wstring(itest::ProxyPort()) + L"/seen", sink);
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = sink.bytes.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(sink.bytes.substr(at, end - at));
  return lines;
}

class ProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    itest::PutWwwFile("proxied/hello.txt", "hello through");
    auto client = net::MakeHttpClient();
    net::StringSink sink;
    client->Get(L"http://127.0.0.1:" + std::to_wstring(itest::ProxyPort()) + L"/forget", sink);
  }

  // Runs a GET with a new client (which reads the settings afresh); returns
  // the error text, "" when it succeeded.
  std::wstring Get(const std::wstring& url, std::string* body = nullptr) {
    auto client = net::MakeHttpClient();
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
    UserProxySettings settings(kFixedProxy, Local(proxyPort), bypass);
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
    UserProxySettings settings(kFixedProxy, Local(proxyPort), "");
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
    UserProxySettings settings(kFixedProxy, c.proxy, c.bypass);
    const std::wstring error = Get(itest::NginxUrl(L"/proxied/hello.txt"));
    EXPECT_EQ(error.empty(), c.direct)
        << c.proxy << " / " << c.bypass << ": " << win::WideToUtf8(error);
  }
  EXPECT_TRUE(ProxySaw().empty());
}

TEST_F(ProxyTest, AProxyThatWantsALogonEndsTheRequestWithItsName) {
  UserProxySettings settings(kFixedProxy, Local(itest::LogonProxyPort()), "");
  auto client = net::MakeHttpClient();
  client->SetReadTimeout(5000);
  net::StringSink sink;
  try {
    client->Get(itest::NginxUrl(L"/proxied/hello.txt"), sink);
    ADD_FAILURE() << "the request succeeded";
  } catch (const net::HttpError& e) {
    EXPECT_EQ(e.status(), 407);
    EXPECT_EQ(e.text(), L"M\u00e1y ch\u1ee7 proxy " +
                            win::Utf8ToWide(Local(itest::LogonProxyPort())) +
                            L" y\u00eau c\u1ea7u \u0111\u0103ng nh\u1eadp");
  }
  EXPECT_TRUE(sink.bytes.empty());
}

TEST_F(ProxyTest, WithoutAProxySettingRequestsGoDirect) {
  // A proxy written down but not switched on, and no record at all.
  {
    UserProxySettings settings(kDirect, Local(itest::LogonProxyPort()), "");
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
  UserProxySettings settings(kFixedProxy, Local(itest::LogonProxyPort()), "");
  try {
    net::StringSink sink;
    auto client = net::MakeHttpClient();
    client->SetReadTimeout(5000);
    client->Get(url, sink);
    ADD_FAILURE() << "the request succeeded";
  } catch (const net::HttpError& e) {
    EXPECT_EQ(e.status(), 407);
    EXPECT_NE(e.text().find(win::Utf8ToWide(Local(itest::LogonProxyPort()))), std::wstring::npos);
  }
}

// The NTLM proxy's log of one request's logon: the 407 to the bare request,
// our Negotiate token's round, and the answer it accepted; all on connection `c`.
std::vector<std::string> LogonRounds(const std::string& c, const std::string& requestLine) {
  return {c + " " + requestLine + " | none", c + " " + requestLine + " | Negotiate negotiate",
          c + " " + requestLine + " | Negotiate authenticate PROXYTEST\\player"};
}

// Each line of `saw` starts as `expected`'s does (the logon's last line
// then names the NT response's length and the verdict).
void ExpectLogonLines(const std::vector<std::string>& saw, const std::vector<std::string>& expected,
                      const char* verdict) {
  ASSERT_EQ(saw.size(), expected.size());
  for (size_t i = 0; i < saw.size(); ++i) {
    EXPECT_EQ(saw[i].substr(0, expected[i].size()), expected[i]) << saw[i];
    const bool answered = saw[i].find(" authenticate ") != std::string::npos;
    if (answered) {
      EXPECT_EQ(saw[i].substr(saw[i].rfind(' ') + 1), verdict) << saw[i];
    }
  }
}

std::string ConnectionOf(const std::string& line) { return line.substr(0, line.find(' ')); }

// With the user's saved logon the NTLM proxy lets the request through after
// two rounds on one connection, which then carries the next requests with
// no further logon. Wine's Negotiate answers with raw NTLM tokens.
TEST_F(ProxyTest, TheUsersLogonOpensTheNtlmProxyOnOneConnection) {
  SavedLogon logon(kProxyUser, kProxyPassword);
  GetHeadGetThrough(itest::NtlmProxyPort(), "");
  const std::vector<std::string> saw = ProxySaw();
  ASSERT_FALSE(saw.empty());
  const std::string c = ConnectionOf(saw[0]);
  const std::string target = win::WideToUtf8(ProxiedUrl(L"/proxied/hello.txt"));
  std::vector<std::string> expected = LogonRounds(c, "GET " + target + " HTTP/1.1");
  expected.push_back(c + " HEAD " + target + " HTTP/1.1 | none");
  expected.push_back(c + " GET " + target + " HTTP/1.1 | none");
  ExpectLogonLines(saw, expected, "accepted");
}

TEST_F(ProxyTest, TheUsersLogonOpensTheNtlmProxysTunnel) {
  SavedLogon logon(kProxyUser, kProxyPassword);
  const std::wstring url = itest::NginxTlsUrl(itest::TlsServer::kGood, L"/proxied/hello.txt");
  GetTwiceThrough(itest::NtlmProxyPort(), url);
  const std::vector<std::string> saw = ProxySaw();
  ASSERT_FALSE(saw.empty());
  const std::string authority = win::WideToUtf8(url.substr(8, url.find(L'/', 8) - 8));
  ExpectLogonLines(saw, LogonRounds(ConnectionOf(saw[0]), "CONNECT " + authority + " HTTP/1.1"),
                   "accepted");
}

// Without a logon the proxy takes, the request ends with the text that
// names the proxy, as for a proxy that wants a password, and nothing of a
// body is written.
TEST_F(ProxyTest, WithoutALogonTheNtlmProxyIsNamed) {
  struct Case {
    const char* what;
    const wchar_t* password;  // saved for the proxy's host, or none
    bool https;
    const wchar_t* path = L"/proxied/hello.txt";
    size_t refused = 0;  // answers the proxy refused
  } cases[] = {
      {"no saved logon, http", nullptr, false},
      {"no saved logon, https", nullptr, true},
      {"a wrong password, http", L"not-the-password", false, L"/proxied/hello.txt", 1},
      {"a wrong password, https", L"not-the-password", true, L"/proxied/hello.txt", 1},
      // NTLM logs a connection on: the logon cannot go on after a close.
      {"the proxy closes after its challenge", kProxyPassword, false,
       L"/proxied/hello.txt?close-logon"},
  };
  for (const Case& c : cases) {
    SavedLogon::Forget();
    std::optional<SavedLogon> logon;
    if (c.password) logon.emplace(kProxyUser, c.password);
    const std::wstring url =
        c.https ? itest::NginxTlsUrl(itest::TlsServer::kGood, c.path) : ProxiedUrl(c.path);
    net::StringSink sink;
    try {
      UserProxySettings settings(kFixedProxy, Local(itest::NtlmProxyPort()), "");
      auto client = net::MakeHttpClient();
      client->SetReadTimeout(5000);
      client->Get(url, sink);
      ADD_FAILURE() << c.what << ": the request succeeded";
    } catch (const net::HttpError& e) {
      EXPECT_EQ(e.status(), 407) << c.what;
      EXPECT_EQ(e.text(), L"M\u00e1y ch\u1ee7 proxy " +
                              win::Utf8ToWide(Local(itest::NtlmProxyPort())) +
                              L" y\u00eau c\u1ea7u \u0111\u0103ng nh\u1eadp")
          << c.what;
    }
    EXPECT_TRUE(sink.bytes.empty()) << c.what;
    // The proxy never let a request through; a wrong password was tried once, and only once.
    const std::vector<std::string> saw = ProxySaw();
    size_t refused = 0;
    for (const std::string& line : saw) {
      EXPECT_EQ(line.find("accepted"), std::string::npos) << c.what << ": " << line;
      if (line.find(" refused") != std::string::npos) ++refused;
    }
    EXPECT_EQ(refused, c.refused) << c.what;
    EXPECT_FALSE(saw.empty()) << c.what;
    net::StringSink forget;
    net::MakeHttpClient()->Get(
        L"http://127.0.0.1:" + std::to_wstring(itest::ProxyPort()) + L"/forget", forget);
  }
}

// The settings' flags for an automatic configuration script at the
// record's URL, and for automatic detection.
constexpr DWORD kScript = 4, kDetect = 8;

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
      {"http to the script's proxy", kScript, "", toProxy, proxied, absolute},
      {"https in the script's proxy's tunnel", kScript, "", toProxy, secure, tunnel},
      // The fixed proxy would refuse: the script's answer is taken over it.
      {"DIRECT over a fixed proxy", kScript | kFixedProxy, logon, direct, plain, ""},
      {"DIRECT, https", kScript | kFixedProxy, logon, direct, secure, ""},
      {"a script answered 404: the fixed proxy", kScript | kFixedProxy, forward, missing, proxied,
       absolute},
      {"a script answered 404, no fixed proxy: direct", kScript, "", missing, plain, ""},
      {"a script host refusing: the fixed proxy", kScript | kFixedProxy, forward, unreachable,
       proxied, absolute},
      {"a script host refusing, no fixed proxy: direct", kScript, "", unreachable, plain, ""},
      // Loopback has no WPAD server to find; a detection that found nothing
      // once in the process is not asked again.
      {"detection finding nothing, then the script", kDetect | kScript, "", toProxy, proxied,
       absolute},
  };
  for (const Case& c : cases) {
    SetUp();  // the proxy forgets what it saw
    {
      UserProxySettings settings(c.flags, c.fixedProxy, "", c.script);
      std::string body;
      EXPECT_EQ(win::WideToUtf8(Get(c.url, &body)), "") << c.what;
      EXPECT_EQ(body, "hello through") << c.what;
    }
    std::string saw;  // the request lines, without their connection numbers
    for (const std::string& line : ProxySaw()) saw += line.substr(line.find(' ') + 1) + "\n";
    EXPECT_EQ(saw, c.proxySaw.empty() ? "" : c.proxySaw + "\n") << c.what;
  }
}

}  // namespace
