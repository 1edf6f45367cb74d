/*
 * Gives the integration tests their URLs, served files and server logs. Addresses come from
 * environment variables, and the other servers' ports are fixed offsets from nginx's. A test puts
 * files in the folder nginx serves, lets a client fetch them, then reads nginx's logs, or asks the
 * fault server or the proxy over HTTP, to learn which requests arrived. Two global environments
 * set up certificate stores and proxy settings before the first test. The port classes at the end
 * keep their sockets open for as long as they live, so connections to them behave predictably.
 */
#include "servers.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "client/http_client.h"
#include "root_store.h"
#include "test_files.h"
#include "transfer/fetch_text.h"
#include "user_proxy_settings.h"
#include "win/handles.h"
#include "win/strings.h"
#include "win/winsock_session.h"

namespace itest {
namespace {

// A missing variable fails the running test without stopping it: the caller goes on with an empty
// string.
std::wstring Env(const wchar_t* name) {
  wchar_t buffer[1024];
  DWORD n = ::GetEnvironmentVariableW(name, buffer, 1024);
  // The call returns 0 for an unset or empty variable, and the size it needs when the buffer is
  // too small, so values of up to 1023 characters pass.
  if (n == 0 || n >= 1024) {
    ADD_FAILURE() << "environment variable " << win::WideToUtf8(name)
                  << " is not set: run the tests through ctest, with the servers started";
    return L"";
  }
  return std::wstring(buffer, n);
}

// Wine shows the Unix root as drive Z:.
std::wstring WindowsPath(std::wstring path) {
  // "/srv/www/a.bin" becomes "Z:\srv\www\a.bin"; a path that already has a drive only gets its
  // slashes turned.
  if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

std::wstring WwwPath(const std::string& relative) {
  return WindowsPath(Env(L"VD_WWW") + L"/" + win::Utf8ToWide(relative));
}

// Each line: ... "GET /path HTTP/1.1" status bytes "referer" "agent" scheme
std::int64_t BodyBytesOf(const std::string& prefix, bool httpsOnly) {
  // The whole log is read afresh on each call, so the total includes earlier requests for the same
  // prefix. To cost one transfer, subtract an earlier total or use a path of its own.
  const std::string log =
      testfiles::ReadBytes(WindowsPath(Env(L"VD_WWW") + L"/../run/nginx-access.log"));
  // The opening quote ties the match to the start of the request field, so the same path inside a
  // referer is not counted.
  const std::string request = "\"GET " + prefix;
  std::int64_t total = 0;
  for (size_t at = log.find(request); at != std::string::npos; at = log.find(request, at + 1)) {
    // `at` is the request's opening quote, so this finds its closing one; status and bytes come
    // right after it.
    const size_t quote = log.find('"', at + 1);
    if (quote == std::string::npos) break;
    const size_t end = log.find('\n', quote);
    const std::string line =
        log.substr(quote + 1, end == std::string::npos ? end : end - quote - 1);
    const std::string https = " https";
    // The scheme is the last field. The size is checked first because the unsigned subtraction
    // would wrap on a shorter line.
    if (httpsOnly && (line.size() < https.size() ||
                      line.compare(line.size() - https.size(), https.size(), https) != 0))
      continue;
    int status = 0;
    long long bytes = 0;
    // A rest of ` 206 1048576 "-" ...` adds 1048576; a line without both numbers adds nothing.
    if (std::sscanf(line.c_str(), " %d %lld", &status, &bytes) == 2) total += bytes;
  }
  return total;
}

// "https://127.0.0.1:<nginx's port + ports>" followed by `path`.
std::wstring HttpsAboveNginx(int ports, const std::wstring& path) {
  const std::wstring base = Env(L"VD_HTTP");
  const int port = std::stoi(base.substr(base.rfind(L':') + 1)) + ports;
  return L"https://127.0.0.1:" + std::to_wstring(port) + path;
}
}  // namespace

std::int64_t BodyBytesServed(const std::string& prefix) { return BodyBytesOf(prefix, false); }

// Each line: METHOD path status bytes "cache-control" "range"
std::vector<std::string> RequestsFor(const std::string& prefix) {
  const std::string log =
      testfiles::ReadBytes(WindowsPath(Env(L"VD_WWW") + L"/../run/nginx-asked.log"));
  std::vector<std::string> requests;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    // A last line without its newline is still read.
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    start = end + 1;
    const size_t path = line.find(' ');
    const size_t quote = line.find(" \"");
    if (path == std::string::npos || quote == std::string::npos ||
        line.compare(path + 1, prefix.size(), prefix) != 0)
      continue;
    // The `" "` between the two quoted fields ends the cache-control value. The line `GET /a.bin
    // 206 512 "max-age=0" "bytes=0-511"` comes out as "GET /a.bin 206 512 max-age=0 range".
    const size_t mid = line.find("\" \"", quote);
    if (mid == std::string::npos) continue;
    std::string shown = line.substr(0, quote);
    const std::string cacheControl = line.substr(quote + 2, mid - quote - 2);
    if (cacheControl != "-") shown += " " + cacheControl;
    if (line.compare(mid + 3, 1, "-") != 0) shown += " range";
    requests.push_back(shown);
  }
  return requests;
}
// Each line: connection METHOD path-as-asked status bytes range
std::vector<ServedRequest> ServedRequests(const std::string& prefix) {
  std::istringstream log(
      testfiles::ReadBytes(WindowsPath(Env(L"VD_WWW") + L"/../run/nginx-carried.log")));
  std::vector<ServedRequest> requests;
  std::string line;
  while (std::getline(log, line)) {
    std::istringstream fields(line);
    ServedRequest r;
    // Extraction fails on a line with too few fields or a word where a number belongs; such a line
    // is skipped without failing the test.
    if (fields >> r.connection >> r.method >> r.path >> r.status >> r.body >> r.range &&
        r.path.compare(0, prefix.size(), prefix) == 0)
      requests.push_back(r);
  }
  return requests;
}
// The body of this answer is the connection number in decimal. A fetch that fails also fails the
// test and returns 0.
long NginxConnectionNow() {
  net::FetchPolicy once;
  once.firstPauseMs = 0;
  once.attempts = 1;
  const std::optional<std::string> answer = net::FetchBytes(NginxUrl(L"/itest-connection"), once);
  EXPECT_TRUE(answer.has_value());
  return answer ? std::atol(answer->c_str()) : 0;
}
// Being a set, it counts a connection once however many ranges it carried. Its size is thus the
// number of connections used, not of requests.
std::set<long> ConnectionsFor(const std::vector<ServedRequest>& requests, const std::string& path) {
  std::set<long> connections;
  for (const ServedRequest& r : requests)
    if (r.path == path && r.method == "GET" && (r.status == 200 || r.status == 206))
      connections.insert(r.connection);
  return connections;
}
std::int64_t BodyBytesServedOverHttps(const std::string& prefix) {
  return BodyBytesOf(prefix, true);
}

std::wstring NginxUrl(const std::wstring& path) { return Env(L"VD_HTTP") + path; }
std::wstring FaultUrl(const std::wstring& path) { return Env(L"VD_FAULT") + path; }

std::wstring FaultPortUrl(const std::wstring& schemeAndHost, const std::wstring& path) {
  std::wstring base = Env(L"VD_FAULT");
  return schemeAndHost + base.substr(base.rfind(L':')) + path;
}

int ProxyPort() {
  const std::wstring base = Env(L"VD_HTTP");
  return std::stoi(base.substr(base.rfind(L':') + 1)) + 7;
}
int LogonProxyPort() { return ProxyPort() + 1; }
// Counted from the proxy's port, which is itself 7 above nginx's: 7 + 33 makes 40, so 8120 when
// nginx is on 8080.
int CafeCachePort() { return ProxyPort() + 33; }
int EdgePort() { return ProxyPort() + 34; }
std::wstring EdgeUrl(const std::wstring& path) {
  return L"http://127.0.0.1:" + std::to_wstring(EdgePort()) + path;
}
int NtlmProxyPort() { return ProxyPort() + 2; }

std::wstring NginxTlsUrl(TlsServer server, const std::wstring& path) {
  // The enum's value is the port offset itself, so a new TlsServer must be numbered by the port
  // its server listens on.
  return HttpsAboveNginx(static_cast<int>(server), path);
}
std::wstring FaultTlsUrl(const std::wstring& path) { return HttpsAboveNginx(26, path); }

std::wstring RefusedCertificate::Error() const {
  return L"Lỗi chứng chỉ TLS của 127.0.0.1: " + reason;
}

const std::vector<RefusedCertificate>& RefusedCertificates() {
  // kUserRoot is expected to fail like an unknown issuer even though TrustTestCa installs its CA,
  // because that CA goes into the current user's store alone.
  static const std::vector<RefusedCertificate> refused = {
      {TlsServer::kWrongName, L"không đúng tên máy chủ"},
      {TlsServer::kExpired, L"chứng chỉ đã hết hạn"},
      {TlsServer::kUnknownIssuer, L"không rõ nơi cấp"},
      {TlsServer::kUserRoot, L"không rõ nơi cấp"},
  };
  return refused;
}

namespace {

// The build folder's test CA goes into the machine's root store before any
// row runs, as an administrator who trusts it would put it there, and the
// user CA into the current user's, as the player (or anyone logged on as the
// player) may without being one. It must come before the process checks its
// first chain: Wine's chain engine keeps the roots it read then, and every
// later https row would find the CA unknown.
class TrustTestCa : public ::testing::Environment {
 public:
  void SetUp() override {
    Trust(L"ca.crt", testfiles::RootStore::kMachine);
    Trust(L"user-ca.crt", testfiles::RootStore::kCurrentUser);
  }

 private:
  // A failed ASSERT returns from this function only, so SetUp still tries the second certificate
  // after the first one fails.
  static void Trust(const wchar_t* name, testfiles::RootStore store) {
    const std::string pem =
        testfiles::ReadBytes(WindowsPath(Env(L"VD_WWW") + L"/../test-tls/" + name));
    ASSERT_FALSE(pem.empty()) << "no " << win::WideToUtf8(name) << " in the build folder";
    const std::wstring error = testfiles::TrustRootCertificate(pem, store);
    ASSERT_TRUE(error.empty()) << win::WideToUtf8(name) << ": " << win::WideToUtf8(error);
  }
};

// Initializing this constant registers the environment before main runs. googletest owns the
// object and deletes it, and sets environments up in the order they were registered.
const ::testing::Environment* const kTrustTestCa =
    ::testing::AddGlobalTestEnvironment(new TrustTestCa);

// A run killed mid-row may have left a refusing proxy in the prefix, which
// every row of every program after it would meet.
class PutBackProxyFirst : public ::testing::Environment {
 public:
  void SetUp() override { PutBackProxyState(); }
};

const ::testing::Environment* const kPutBackProxyFirst =
    ::testing::AddGlobalTestEnvironment(new PutBackProxyFirst);

}  // namespace

void MakeWwwFolder(const std::string& relative) {
  std::wstring path = WwwPath(relative);
  // CreateDirectoryW makes one level at a time, so each parent is made in turn, starting after the
  // "Z:\" of the drive. Folders that already exist make the call fail, which is ignored.
  for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
    ::CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  ::CreateDirectoryW(path.c_str(), nullptr);
}

void BackdateWwwFile(const std::string& relative, int days) {
  // OPEN_EXISTING means the file must have been put there first; changing its times needs no right
  // to write its data.
  win::FileHandle file(::CreateFileW(WwwPath(relative).c_str(), FILE_WRITE_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file) << "cannot open " << relative;
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER ticks;
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  // FILETIME counts 100 ns ticks, 10000000 a second, so one day is 864000000000. That exceeds 32
  // bits, hence the cast before multiplying.
  ticks.QuadPart -= static_cast<ULONGLONG>(days) * 24 * 3600 * 10000000;
  const FILETIME then{ticks.LowPart, ticks.HighPart};
  // The null leaves the creation time alone; last access and last write both move back.
  ASSERT_TRUE(::SetFileTime(file.get(), nullptr, &then, &then));
}

void PutWwwFile(const std::string& relative, const std::string& bytes) {
  size_t slash = relative.rfind('/');
  if (slash != std::string::npos) MakeWwwFolder(relative.substr(0, slash));
  std::wstring path = WwwPath(relative);
  // CREATE_ALWAYS empties a file left by an earlier run, so no old bytes remain after shorter new
  // ones.
  win::FileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file) << "cannot create " << win::WideToUtf8(path);
  DWORD written = 0;
  ASSERT_TRUE(
      ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  ASSERT_EQ(written, bytes.size());
}

// The result is ignored, so removing a file that was never there is fine.
void RemoveWwwFile(const std::string& relative) { ::DeleteFileW(WwwPath(relative).c_str()); }

const std::string& RunMark() {
  // Process ids get reused, so the milliseconds since boot are added. Being static, the mark stays
  // the same for the whole run.
  static const std::string mark =
      std::to_string(::GetCurrentProcessId()) + "." + std::to_string(::GetTickCount64());
  return mark;
}

std::vector<FaultRequest> FaultRequests(const std::string& tag) {
  // A client of its own: the one under test keeps its connection.
  const std::unique_ptr<net::HttpClient> client = net::MakeHttpClient();
  client->SetConnectTimeout(5000);
  client->SetReadTimeout(5000);
  net::StringSink log;
  try {
    client->Get(FaultUrl(L"/log/" + win::Utf8ToWide(tag)), log);
  } catch (const win::Error& e) {
    // The failure is recorded and whatever arrived before the error is still parsed below.
    ADD_FAILURE() << "the fault server's log: " << win::WideToUtf8(e.text());
  }
  std::vector<FaultRequest> requests;
  std::istringstream lines(log.bytes);
  for (std::string line; std::getline(lines, line);) {
    FaultRequest r;
    std::istringstream fields(line);
    if (fields >> r.connection >> r.sequence >> r.method >> r.path >> r.range >> r.sent >> r.body)
      requests.push_back(r);
    else
      ADD_FAILURE() << "a log line of the fault server: " << line;
  }
  return requests;
}

std::vector<std::string> ProxySaw() {
  auto client = net::MakeHttpClient();
  client->SetReadTimeout(5000);
  net::StringSink sink;
  // The proxy is addressed here as an ordinary server. An error from Get is not caught, so it
  // reaches the calling test.
  client->Get(L"http://127.0.0.1:" + std::to_wstring(ProxyPort()) + L"/seen", sink);
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = sink.bytes.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(sink.bytes.substr(at, end - at));
  return lines;
}

std::string Pattern(std::int64_t offset, size_t n) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i)
    out[i] = static_cast<char>((offset + static_cast<std::int64_t>(i)) % 251);
  return out;
}

namespace {

// Binds `s` to a free loopback port and returns the address.
sockaddr_in BindLoopback(SOCKET s) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  // The port is still 0 here, which lets the system pick a free one; getsockname then writes the
  // chosen port back into `address`.
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    ADD_FAILURE() << "cannot bind a loopback port";
  return address;
}

}  // namespace

ClosedPort::ClosedPort() {
  net::EnsureWinsock();
  socket_.reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  port_ = ntohs(BindLoopback(socket_.get()).sin_port);
}

Ipv6Listener::Ipv6Listener() {
  net::EnsureWinsock();
  listener_.reset(::socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP));
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  int length = sizeof address;
  // Non-blocking, so that accept in Connected returns at once when nobody has connected.
  u_long nonBlocking = 1;
  if (!listener_ || ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::listen(listener_.get(), SOMAXCONN) != 0 ||
      ::ioctlsocket(listener_.get(), FIONBIO, &nonBlocking) != 0) {
    ADD_FAILURE() << "cannot listen on [::1]: " << ::WSAGetLastError();
    return;
  }
  port_ = ntohs(address.sin6_port);
}

bool Ipv6Listener::Connected() const {
  // A connection the kernel completed waits in the backlog: accept finds it at once.
  net::Socket accepted(::accept(listener_.get(), nullptr, nullptr));
  return static_cast<bool>(accepted);
}

UnansweringPort::UnansweringPort() {
  net::EnsureWinsock();
  listener_.reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  sockaddr_in address = BindLoopback(listener_.get());
  port_ = ntohs(address.sin_port);
  // Backlog 0 holds one connection; ours fills it.
  EXPECT_EQ(::listen(listener_.get(), 0), 0);
  // The kernel completes this connection without an accept. The member keeps it open, and so keeps
  // the queue full, until the object goes.
  queued_.reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  EXPECT_EQ(::connect(queued_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
}

}  // namespace itest
