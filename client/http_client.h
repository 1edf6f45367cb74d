// Our small HTTP/1.1 client over Winsock: GET, range GET and HEAD on HTTP,
// or on https through the system's TLS (tls/tls_channel.h), over IPv4; no
// redirects. Requests go through the proxy the user's Windows settings name
// for the address, if any: plain http in absolute form, https in a CONNECT
// tunnel. A fixed proxy of the user's settings that asks for Negotiate or
// NTLM gets the user's Windows logon (proxy/sspi_logon.h), round by round on
// the one connection; one that detection or a script names gets none.
//
// A client keeps the connection of its last request open when the response
// allows it (HTTP/1.1, no "Connection: close", a body framed by its length or
// by chunks and read to its end), so that the next request to the same host,
// port and scheme goes over it; a request elsewhere closes it first, and so
// does the client's end. A connection that an error status, a failure or a time-out
// ended is never kept, nor is one on which the server sent anything while
// it was idle (its close, or bytes after the last answer). When a kept
// connection turns out closed by the server before any byte of the answer
// came, the request is sent once more on a new one.
//
// A client belongs to the thread that made it. Every request blocks until the
// response is complete or has failed. Failures throw win::Error carrying the
// system's text (connection, time-out, name lookup, bad address, broken
// response, TLS), a refused server certificate's host and reason, or
// HttpError for a status outside 200..299 (a 3xx included); a proxy's 407
// that the logon cannot or may not answer (another scheme, no usable logon,
// a refused one, a proxy that closed the connection within the exchange, a
// proxy that is not a fixed one) is an HttpError whose text names the proxy.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/minimum_rate.h"
#include "http/byte_range.h"
#include "http/http_request.h"
#include "http/http_response_parser.h"
#include "proxy/system_proxy.h"
#include "win/error.h"

namespace net {

// Where a GET's body goes, piece by piece, as it arrives.
struct BodySink {
  virtual void Write(const char* data, size_t n) = 0;

 protected:
  ~BodySink() = default;
};

// Collects a body in memory, up to `limit` bytes: a longer body fails the
// request (win::Error) as soon as it passes the limit, so no server can
// make the updater hold more than a fetch expects. Every fetch of the
// product sets the limit that fits what it fetches.
struct StringSink final : BodySink {
  explicit StringSink(size_t limit = static_cast<size_t>(-1)) : limit(limit) {}
  std::string bytes;
  size_t limit;
  void Write(const char* data, size_t n) override;
};

// A response whose status is outside 200..299; its text is the status line.
class HttpError : public win::Error {
 public:
  HttpError(int status, std::wstring statusLine);
  int status() const noexcept { return status_; }

 private:
  int status_;
};

struct HttpConnection;  // one open connection, with its TLS session if any

class HttpClient {
 public:
  // `detection` answers where the user's settings ask for proxy detection,
  // and outlives the client.
  explicit HttpClient(ProxyDetection& detection);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Milliseconds; 0 (the default) leaves the system's own behaviour: a
  // connect that the system times out, and receives that wait without limit.
  // The read time-out applies to each receive, not to the whole response.
  void SetConnectTimeout(DWORD ms) { connectTimeoutMs_ = ms; }
  void SetReadTimeout(DWORD ms) { readTimeoutMs_ = ms; }
  // A GetTickCount64 time by which a request must be over: it shortens the
  // connect and every receive to what is left and fails with a time-out
  // after it. 0 (the default) sets none.
  void SetDeadline(ULONGLONG tick) { deadline_ = tick; }
  // Each request fails with a time-out once it has received less than the
  // rate over a whole window (client/minimum_rate.h), its head included. None
  // (the default) sets no floor.
  void SetMinimumRate(MinimumRate rate) { minimumRate_ = rate; }
  // Asks for UTF-8 (Accept-Charset and Accept-Encoding "utf-8"): the self-update's downloads.
  void SetUtf8Request(bool on) { asks_.utf8 = on; }
  // Asks every cache on the way to check with the origin first (see
  // RequestAsks): for the manifest, the release record and the self-update's files.
  void SetRevalidate(bool on) { asks_.revalidate = on; }
  bool Revalidates() const { return asks_.revalidate; }
  // Called on the requesting thread after each received piece of a body,
  // with the running count of body bytes; an exception it throws ends the request.
  void OnWork(std::function<void(std::int64_t bodyBytesSoFar)> handler) {
    onWork_ = std::move(handler);
  }

  void Head(const std::wstring& url);
  // A HEAD with the GET of the same `url` sent right behind it when a kept
  // connection can carry both, so the GET's answer is on its way while the
  // HEAD's is judged; it waits unread until Get(url) takes it. Any other
  // request, an error status, or a HEAD's answer that ends the connection
  // drops it with the connection. On a new connection the HEAD goes alone.
  void HeadThenGet(const std::wstring& url);
  // Writes the body into `sink` as it arrives; after a failure the sink may
  // hold part of it.
  void Get(const std::wstring& url, BodySink& sink);
  // A GET of `length` bytes of `url` from `offset` on ("Range: bytes=first-last"). Once the
  // head has come, `choose` is called with it for a 206 or a 200 (a server that ignores ranges
  // sends the whole file) and returns where the body goes; it may throw to end the request.
  // Any other status throws HttpError as Get does (a 416 included).
  void GetRange(const std::wstring& url, uint64_t offset, uint64_t length,
                const std::function<BodySink&(const ResponseHead&)>& choose);

  // Of the last request's response, also when the request then failed
  // (an error status, a broken body); 0, -1 and "" when no response head came.
  int ResponseCode() const { return head_.status; }
  std::int64_t ContentLength() const { return head_.contentLength; }
  std::wstring StatusLine() const;
  // Whether the last request went through a proxy of the user's settings,
  // or its answer names one that stood on the way (Via): a cache, most often.
  bool ThroughProxy() const { return throughProxy_ || head_.Find("Via") != nullptr; }

 private:
  // Where a response's body goes, chosen once its head has come and its status is
  // accepted. An empty one marks a HEAD, whose response has no body.
  using SinkChoice = std::function<BodySink*(const ResponseHead&)>;

  void Request(const char* method, const std::wstring& url, std::optional<ByteRange> range,
               const SinkChoice& choose, bool getBehind = false);

  DWORD connectTimeoutMs_ = 0;
  DWORD readTimeoutMs_ = 0;
  ULONGLONG deadline_ = 0;
  MinimumRate minimumRate_;
  RequestAsks asks_;
  std::function<void(std::int64_t)> onWork_;
  SystemProxy proxy_;
  ResponseHead head_;
  bool throughProxy_ = false;
  std::unique_ptr<char[]> buffer_;        // 1 MiB, made at the first request and kept
  std::unique_ptr<HttpConnection> kept_;  // open between requests, or none
  std::string behind_;                    // a GET sent on kept_ whose answer is not read yet
  std::string behindStart_;               // that answer's first bytes, come with the HEAD's
};

// The one way to make a client. The caller sets the time-outs and owns it.
std::unique_ptr<HttpClient> MakeHttpClient(ProxyDetection& detection = ProcessProxyDetection());

// A client's work handler for one request; cleared however the request ends.
class WorkHandler {
 public:
  WorkHandler(HttpClient& client, std::function<void(std::int64_t)> handler) : client_(client) {
    client_.OnWork(std::move(handler));
  }
  ~WorkHandler() { client_.OnWork(nullptr); }
  WorkHandler(const WorkHandler&) = delete;
  WorkHandler& operator=(const WorkHandler&) = delete;

 private:
  HttpClient& client_;
};

}  // namespace net
