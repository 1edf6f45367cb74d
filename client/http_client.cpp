#include "client/http_client.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <string_view>

#include "client/speed_cap.h"
#include "http/http_request.h"
#include "http/url.h"
#include "proxy/proxy_challenge.h"
#include "proxy/proxy_tunnel.h"
#include "proxy/sspi_logon.h"
#include "tls/tls_channel.h"
#include "win/strings.h"
#include "win/winsock_session.h"

namespace net {
namespace {

// Big reads keep the per-call cost (and progress hand-overs) low: one
// receive can take whatever the socket has buffered.
constexpr int kBufferSize = 1 << 20;

struct AddrInfoDeleter {
  void operator()(addrinfo* info) const { ::freeaddrinfo(info); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoDeleter>;

timeval ToTimeval(DWORD ms) {
  timeval tv;
  tv.tv_sec = static_cast<long>(ms / 1000);
  tv.tv_usec = static_cast<long>((ms % 1000) * 1000);
  return tv;
}

// IPv4 only: a name with nothing but IPv6 addresses finds nothing.
AddrInfoList Resolve(const Url& url) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  std::string port = std::to_string(url.port);
  int rc = ::getaddrinfo(url.host.c_str(), port.c_str(), &hints, &found);
  AddrInfoList list(found);
  // Windows answers with WSA codes; Wine passes some resolver failures on
  // unmapped (negative), for which the system has no text.
  if (rc < 0) rc = WSAHOST_NOT_FOUND;
  if (rc != 0) ThrowSocketError(rc);
  if (!list) ThrowSocketError(WSAHOST_NOT_FOUND);
  return list;
}

void SetBlocking(SOCKET s, bool blocking) {
  u_long nonBlocking = blocking ? 0 : 1;
  if (::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) ThrowSocketError(::WSAGetLastError());
}

// Returns 0 or the Winsock error code of this attempt.
int ConnectOnce(SOCKET s, const addrinfo& address, DWORD timeoutMs) {
  int addressLength = static_cast<int>(address.ai_addrlen);
  if (timeoutMs == 0)
    return ::connect(s, address.ai_addr, addressLength) == 0 ? 0 : ::WSAGetLastError();

  // A blocking connect cannot be bounded; a non-blocking one waited for with select can.
  SetBlocking(s, false);
  if (::connect(s, address.ai_addr, addressLength) != 0) {
    int error = ::WSAGetLastError();
    if (error != WSAEWOULDBLOCK) return error;
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval tv = ToTimeval(timeoutMs);
    int ready = ::select(0, nullptr, &writable, &failed, &tv);
    if (ready == SOCKET_ERROR) return ::WSAGetLastError();
    if (ready == 0) return WSAETIMEDOUT;
    int soError = 0;
    int soErrorLength = sizeof soError;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &soErrorLength) !=
        0)
      return ::WSAGetLastError();
    if (soError != 0) return soError;
    if (FD_ISSET(s, &failed)) return WSAECONNREFUSED;
  }
  SetBlocking(s, true);
  return 0;
}

Socket Connect(const Url& url, DWORD timeoutMs) {
  AddrInfoList addresses = Resolve(url);
  int lastError = WSAHOST_NOT_FOUND;
  for (const addrinfo* a = addresses.get(); a; a = a->ai_next) {
    Socket s(::socket(a->ai_family, a->ai_socktype, a->ai_protocol));
    if (!s) {
      lastError = ::WSAGetLastError();
      continue;
    }
    lastError = ConnectOnce(s.get(), *a, timeoutMs);
    if (lastError == 0) return s;
  }
  ThrowSocketError(lastError);
}

}  // namespace

// The socket of a connection, and its TLS session when it is an https one:
// both are kept together between requests.
struct HttpConnection {
  Socket socket;
  std::unique_ptr<TlsChannel> tls;  // ends before its socket closes
  std::string host;                 // the server's, also through a proxy
  std::uint16_t port = 0;
  bool secure = false;
  std::string proxy;  // "host:port" of the proxy it goes through, or empty
};

namespace {
using Connection = HttpConnection;

// Returns 0 or the Winsock error code.
int TrySend(Connection& c, const std::string& bytes) {
  return c.tls ? c.tls->Send(bytes) : SendBytes(c.socket.get(), bytes.data(), bytes.size());
}

void SendAll(Connection& c, const std::string& bytes) {
  if (int error = TrySend(c, bytes)) ThrowSocketError(error);
}

// Bounds every later receive on `s` by `timeoutMs` (0: without limit). The
// system enforces it inside recv, which costs nothing per call; a select
// before each receive cost a large share of the transfer under Wine. Set
// even to 0, since a kept connection still carries its last request's bound.
void SetReceiveTimeout(SOCKET s, DWORD timeoutMs) {
  if (::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs),
                   sizeof timeoutMs) != 0)
    ThrowSocketError(::WSAGetLastError());
}

// Takes what has arrived into `received`, 0 when the peer has closed the
// connection; returns 0 or the Winsock error code. A receive that waits
// longer than the time-out fails with WSAETIMEDOUT. Under a speed cap it
// first waits for its slice and takes no more than that.
int TryReceive(Connection& c, char* buffer, int size, size_t* received) {
  CappedReceive capped(static_cast<size_t>(size));
  if (c.tls) {
    const int error = c.tls->Receive(buffer, capped.size(), received);
    if (error == 0) capped.Received(*received);
    return error;
  }
  int n = ::recv(c.socket.get(), buffer, static_cast<int>(capped.size()), 0);
  if (n == SOCKET_ERROR) return ::WSAGetLastError();
  *received = static_cast<size_t>(n);
  capped.Received(*received);
  return 0;
}

size_t ReceiveSome(Connection& c, char* buffer, int size) {
  size_t n = 0;
  if (int error = TryReceive(c, buffer, size, &n)) ThrowSocketError(error);
  return n;
}

// Whether a kept connection spoke while idle: bytes past its last answer,
// or the server's close. Either way it cannot carry the next request, whose
// answer would begin with those bytes.
bool SpokeWhileIdle(const Connection& c) {
  if (c.tls && c.tls->HoldsInput()) return true;
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(c.socket.get(), &readable);
  timeval now{0, 0};
  return ::select(0, &readable, nullptr, nullptr, &now) != 0;  // readable, or failed
}

// Sends `request` on a kept connection and receives the first piece of its
// answer. False when the server had closed the connection while it was idle,
// seen as a failed send, or a reset or close before any byte of the answer;
// any other failure (a time-out) throws.
bool FirstPieceOnKept(Connection& c, DWORD receiveTimeoutMs, char* buffer, size_t* received) {
  SetReceiveTimeout(c.socket.get(), receiveTimeoutMs);
  int error = TryReceive(c, buffer, kBufferSize, received);
  if (error == WSAECONNRESET || error == WSAECONNABORTED) return false;
  if (error != 0) ThrowSocketError(error);
  return *received > 0;
}

bool SendOnKept(Connection& c, const std::string& request, DWORD receiveTimeoutMs, char* buffer,
                size_t* received) {
  if (TrySend(c, request) != 0) return false;
  return FirstPieceOnKept(c, receiveTimeoutMs, buffer, received);
}

// Whether a kept connection can carry a request for `url`: the same server
// by the same way, or, for plain http, the same proxy, which carries any.
bool Serves(const Connection& c, const Url& url, const std::string& proxyKey) {
  if (c.secure != url.secure || c.proxy != proxyKey) return false;
  if (!proxyKey.empty() && !url.secure) return true;
  return c.host == url.host && c.port == url.port;
}

// One logon exchange with a proxy that asked for it: the rounds its 407s
// ask for and the tokens SSPI makes for them. Every way it can fail ends the
// request with the text that names the proxy, as when we have no answer; so
// does any 407 of a proxy that gets no logon (`mayLogOn` false).
class LogonExchange {
 public:
  LogonExchange(const ProxyServer& proxy, bool mayLogOn) : proxy_(proxy), mayLogOn_(mayLogOn) {}

  bool started() const { return rounds_.rounds() > 0; }

  // The Proxy-Authorization line that answers the proxy's 407 `head`.
  std::string Answer(const ResponseHead& head) {
    if (mayLogOn_ && rounds_.Take(head)) {
      if (!sspi_) sspi_ = std::make_unique<SspiLogon>(rounds_.scheme(), proxy_.host);
      if (std::optional<std::string> token = sspi_->Step(rounds_.serverToken()))
        return ProxyAuthorizationLine(rounds_.scheme(), *token);
    }
    Fail();
  }

  [[noreturn]] void Fail() const { throw HttpError(407, ProxyLogonText(proxy_)); }

 private:
  const ProxyServer& proxy_;
  bool mayLogOn_;
  ProxyLogonRounds rounds_;
  std::unique_ptr<SspiLogon> sspi_;
};

// A receive that takes a proxy's reset during a logon exchange for its close.
size_t ReceiveInExchange(Connection& c, char* buffer, bool exchanging) {
  size_t n = 0;
  const int error = TryReceive(c, buffer, kBufferSize, &n);
  if (exchanging && (error == WSAECONNRESET || error == WSAECONNABORTED)) return 0;
  if (error) ThrowSocketError(error);
  return n;
}

// `limitMs` (0: none) shortened to what is left before `deadline` (0:
// none); a time-out when nothing is left.
DWORD WithinDeadline(DWORD limitMs, ULONGLONG deadline) {
  if (deadline == 0) return limitMs;
  const ULONGLONG now = ::GetTickCount64();
  if (now >= deadline) ThrowSocketError(WSAETIMEDOUT);
  const ULONGLONG left = deadline - now;
  const ULONGLONG limit = limitMs != 0 ? limitMs : MAXDWORD;
  return static_cast<DWORD>(left < limit ? left : limit);
}

// Asks the proxy at the other end of `c` for a tunnel to c's server, before
// anything else is sent on it, logging on with the user's Windows logon
// where the proxy asks for Negotiate or NTLM; throws when the proxy refuses.
void OpenTunnel(Connection& c, const ChosenProxy& chosen, char* buffer, DWORD readTimeoutMs,
                ULONGLONG deadline) {
  const ProxyServer& proxy = chosen.server;
  LogonExchange logon(proxy, chosen.fixed);
  std::string authorization;
  while (true) {
    if (int error = TrySend(c, BuildConnectRequest(c.host, c.port, authorization))) {
      if (logon.started()) logon.Fail();
      ThrowSocketError(error);
    }
    ConnectAnswer answer;
    bool answered = false;  // the 407's next round is known
    bool overrun = false;   // bytes came after the 407: the connection cannot go on
    while (answer.outcome() == ConnectAnswer::Outcome::kPending || answer.BodyPending()) {
      if (deadline != 0 && logon.started())
        SetReceiveTimeout(c.socket.get(), WithinDeadline(readTimeoutMs, deadline));
      const size_t n = ReceiveInExchange(c, buffer, logon.started());
      if (n == 0) {
        answer.Finish();
        break;
      }
      const size_t taken = answer.Feed(std::string_view(buffer, n));
      // The server speaks only after our handshake begins: nothing may follow the answer.
      if (taken != n && answer.outcome() == ConnectAnswer::Outcome::kEstablished)
        throw win::Error(L"The proxy " + win::AnsiToWide(proxy.host) +
                         L" sent more than its answer");
      if (taken != n && !answer.BodyPending()) overrun = true;
      if (answer.outcome() == ConnectAnswer::Outcome::kLogonNeeded && !answered) {
        authorization = logon.Answer(answer.head());
        answered = true;
      }
    }
    switch (answer.outcome()) {
      case ConnectAnswer::Outcome::kEstablished:
        return;
      case ConnectAnswer::Outcome::kLogonNeeded:
        if (!answered) authorization = logon.Answer(answer.head());
        // NTLM logs the connection on: the next round must go over this one.
        if (overrun || !answer.ConnectionKept()) logon.Fail();
        break;
      default:
        if (logon.started() && answer.head().status == 0) logon.Fail();
        throw win::Error(win::AnsiToWide(answer.Text()));
    }
  }
}

}  // namespace

void StringSink::Write(const char* data, size_t n) {
  if (n > limit - bytes.size())
    throw win::Error(L"The response body is longer than the " + std::to_wstring(limit) +
                     L" bytes allowed");
  bytes.append(data, n);
}

HttpError::HttpError(int status, std::wstring statusLine)
    : win::Error(std::move(statusLine)), status_(status) {}

HttpClient::HttpClient(ProxyDetection& detection) : proxy_(detection) {}
HttpClient::~HttpClient() = default;

std::wstring HttpClient::StatusLine() const { return win::AnsiToWide(head_.statusLine); }

void HttpClient::Head(const std::wstring& url) { Request("HEAD", url, std::nullopt, nullptr); }

void HttpClient::HeadThenGet(const std::wstring& url) {
  Request("HEAD", url, std::nullopt, nullptr, true);
}

void HttpClient::Get(const std::wstring& url, BodySink& sink) {
  Request("GET", url, std::nullopt, [&sink](const ResponseHead&) { return &sink; });
}

void HttpClient::GetRange(const std::wstring& url, uint64_t offset, uint64_t length,
                          const std::function<BodySink&(const ResponseHead&)>& choose) {
  if (length == 0 || length - 1 > UINT64_MAX - offset) {
    head_ = ResponseHead();
    throw win::Error(L"The byte range to fetch is empty or ends past 2^64");
  }
  Request("GET", url, ByteRange{offset, length}, [&](const ResponseHead& head) {
    // Another 2xx would not be these bytes nor the whole file.
    if (head.status != 206 && head.status != 200) throw HttpError(head.status, StatusLine());
    return &choose(head);
  });
}

void HttpClient::Request(const char* method, const std::wstring& address,
                         std::optional<ByteRange> range, const SinkChoice& choose, bool getBehind) {
  head_ = ResponseHead();
  // A GET sent earlier whose answer is still due: this request takes it, or
  // the connection it would have come on goes.
  const std::string sentBefore = std::move(behind_);
  const std::string startBefore = std::move(behindStart_);
  behind_.clear();
  behindStart_.clear();
  UrlParse parsed = ParseUrl(address);
  if (!parsed.ok()) throw win::Error(parsed.error);
  EnsureWinsock();
  if (!buffer_) buffer_.reset(new char[kBufferSize]);
  const std::optional<ChosenProxy> chosen = proxy_.For(address, parsed.url);
  const ProxyServer* proxy = chosen ? &chosen->server : nullptr;
  throughProxy_ = proxy != nullptr;
  // Plain http goes to a proxy in absolute form; https inside a tunnel, as to the server.
  const std::string request =
      BuildRequest(method, parsed.url, asks_, range, proxy && !parsed.url.secure);
  const std::string proxyKey = proxy ? proxy->host + ":" + std::to_string(proxy->port) : "";
  // Where the socket goes: the proxy, or the server itself.
  Url peer = parsed.url;
  if (proxy) {
    peer.host = proxy->host;
    peer.port = proxy->port;
  }

  const std::string get =
      getBehind ? BuildRequest("GET", parsed.url, asks_, std::nullopt, proxy && !parsed.url.secure)
                : std::string();
  RateFloor floor(minimumRate_, ::GetTickCount64());
  std::uint64_t received = 0;  // bytes of the answer, for the floor

  // Out of kept_ while in use: whatever ends this request early closes it.
  std::unique_ptr<Connection> connection = std::move(kept_);
  const bool answerDue = connection && !sentBefore.empty() && sentBefore == request &&
                         Serves(*connection, parsed.url, proxyKey);
  if (connection && !answerDue &&
      (!sentBefore.empty() || !Serves(*connection, parsed.url, proxyKey) ||
       SpokeWhileIdle(*connection)))
    connection.reset();
  size_t n = 0;
  if (answerDue && !startBefore.empty()) {
    n = startBefore.size();
    std::memcpy(buffer_.get(), startBefore.data(), n);
  } else if (answerDue) {
    if (!FirstPieceOnKept(*connection, WithinDeadline(readTimeoutMs_, deadline_), buffer_.get(),
                          &n))
      connection.reset();  // closed after the HEAD: one new connection gets the request again
  } else if (connection &&
             !SendOnKept(*connection, request + get, WithinDeadline(readTimeoutMs_, deadline_),
                         buffer_.get(), &n)) {
    connection.reset();  // closed while idle: one new connection gets the request again
  }
  // Only a connection kept from an earlier answer carries a second request unasked.
  const bool sentBehind = connection && !answerDue && !get.empty();
  if (!connection) {
    connection.reset(new Connection);
    connection->socket = Connect(peer, WithinDeadline(connectTimeoutMs_, deadline_));
    connection->host = parsed.url.host;
    connection->port = parsed.url.port;
    connection->secure = parsed.url.secure;
    connection->proxy = proxyKey;
    SetReceiveTimeout(connection->socket.get(), WithinDeadline(readTimeoutMs_, deadline_));
    // The handshake's receives are bounded as the response's are.
    if (parsed.url.secure && proxy)
      OpenTunnel(*connection, *chosen, buffer_.get(), readTimeoutMs_, deadline_);
    if (parsed.url.secure)
      connection->tls.reset(new TlsChannel(connection->socket.get(), parsed.url.host));
    SendAll(*connection, request);
    n = ReceiveSome(*connection, buffer_.get(), kBufferSize);
  }
  const SOCKET s = connection->socket.get();

  // Plain http through a proxy that asks for a logon: its 407's body is
  // read to its end, and the request goes again on this connection with
  // the answer to each round.
  std::optional<LogonExchange> logon;
  if (proxy && !parsed.url.secure) logon.emplace(*proxy, chosen->fixed);
  bool discarding = false;  // the body is a 407's
  std::size_t discarded = 0;
  std::string authorization;

  HttpResponseParser parser(!choose);
  BodySink* sink = nullptr;
  std::int64_t bodyBytes = 0;
  bool headSeen = false;
  // Between a 407 and the answer to our next round; a proxy that ends the
  // connection then has refused the logon.
  const auto exchanging = [&] { return logon && (discarding || (logon->started() && !headSeen)); };
  while (true) {
    received += n;
    if (!floor.Keeps(received, ::GetTickCount64())) ThrowSocketError(WSAETIMEDOUT);
    if (n == 0 && exchanging()) logon->Fail();
    // Over TLS only the server's closing alert can end such a body: a bare
    // close may be an attacker cutting it short.
    if (n == 0 && connection->tls && !connection->tls->EndedByAlert() && parser.BodyEndsAtClose())
      throw win::Error(L"Lỗi kết nối TLS với " + win::AnsiToWide(parsed.url.host) +
                       L": kết nối bị cắt trước khi máy chủ kết thúc phiên");
    if (n == 0) parser.Finish();
    std::int64_t before = bodyBytes;
    std::string_view rest(buffer_.get(), n);
    using State = HttpResponseParser::State;
    while (!rest.empty() && (parser.state() == State::kHead || parser.state() == State::kBody)) {
      HttpResponseParser::Step step = parser.Feed(rest);
      rest.remove_prefix(step.consumed);
      if (!headSeen && parser.HasHead()) {
        headSeen = true;
        head_ = parser.head();
        // An error status ends the request at once; its body is of no use.
        // A proxy's logon is answered where the user's logon can answer it.
        if (proxy && head_.status == 407 && sentBehind) {
          // The GET's own 407 follows on this connection: the exchange goes
          // on a new one, the HEAD alone.
          Request(method, address, range, choose);
          return;
        }
        if (proxy && head_.status == 407) {
          if (!logon) throw HttpError(407, ProxyLogonText(*proxy));
          authorization = logon->Answer(head_);
          discarding = true;
        } else if (head_.status < 200 || head_.status > 299) {
          throw HttpError(head_.status, StatusLine());
        } else if (choose) {
          sink = choose(head_);
        }
      }
      if (discarding) {
        discarded += step.body.size();
        if (discarded > kMostLogonBodyBytes) logon->Fail();
      } else if (!step.body.empty() && sink) {
        sink->Write(step.body.data(), step.body.size());
        bodyBytes += static_cast<std::int64_t>(step.body.size());
      }
    }
    if (bodyBytes != before && onWork_) onWork_(bodyBytes);
    if (parser.state() == State::kFailed) {
      if (exchanging()) logon->Fail();
      throw win::Error(win::Utf8ToWide(parser.error()));
    }
    if (parser.state() == State::kComplete && discarding) {
      // NTLM logs the connection on: the next round must go over this one.
      if (!rest.empty() || !parser.ConnectionReusable()) logon->Fail();
      const std::string again = BuildRequest(method, parsed.url, asks_, range, true, authorization);
      if (TrySend(*connection, again) != 0) logon->Fail();
      parser = HttpResponseParser(!choose);
      headSeen = discarding = false;
      discarded = 0;
    } else if (parser.state() == State::kComplete && sentBehind) {
      // What came past the HEAD's answer begins the GET's.
      if (parser.ConnectionReusable()) {
        behind_ = get;
        behindStart_.assign(rest);
        kept_ = std::move(connection);
      }
      return;
    } else if (parser.state() == State::kComplete) {
      // Bytes past the response would be taken for the start of the next one.
      if (rest.empty() && parser.ConnectionReusable()) kept_ = std::move(connection);
      return;
    }
    if (deadline_ != 0) SetReceiveTimeout(s, WithinDeadline(readTimeoutMs_, deadline_));
    n = ReceiveInExchange(*connection, buffer_.get(), exchanging());
  }
}

std::unique_ptr<HttpClient> MakeHttpClient(ProxyDetection& detection) {
  return std::make_unique<HttpClient>(detection);
}

}  // namespace net
