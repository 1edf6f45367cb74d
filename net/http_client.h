// Our small HTTP/1.1 client over Winsock: GET and HEAD on plain HTTP over
// IPv4, one connection per request, no redirects, no proxy, no TLS.
//
// A client belongs to the thread that made it. Every request blocks until the
// response is complete or has failed. Failures throw win::Error carrying the
// system's text (connection, time-out, name lookup, bad address, broken
// response), or HttpError for a status outside 200..299 (a 3xx included).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/http_response_parser.h"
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

class HttpClient {
 public:
  HttpClient();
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
  // Asks for UTF-8 (Accept-Charset and Accept-Encoding "utf-8"): the self-update's downloads.
  void SetUtf8Request(bool on) { utf8Request_ = on; }
  // Called on the requesting thread after each received piece of a body,
  // with the running count of body bytes; an exception it throws ends the request.
  void OnWork(std::function<void(std::int64_t bodyBytesSoFar)> handler) {
    onWork_ = std::move(handler);
  }

  void Head(const std::wstring& url);
  // Writes the body into `sink` as it arrives; after a failure the sink may
  // hold part of it.
  void Get(const std::wstring& url, BodySink& sink);

  // Of the last request's response, also when the request then failed
  // (an error status, a broken body); 0, -1 and "" when no response head came.
  int ResponseCode() const { return head_.status; }
  std::int64_t ContentLength() const { return head_.contentLength; }
  std::wstring StatusLine() const;

 private:
  void Request(const char* method, const std::wstring& url, BodySink* sink);

  DWORD connectTimeoutMs_ = 0;
  DWORD readTimeoutMs_ = 0;
  ULONGLONG deadline_ = 0;
  bool utf8Request_ = false;
  std::function<void(std::int64_t)> onWork_;
  ResponseHead head_;
  std::unique_ptr<char[]> buffer_;  // 1 MiB, made at the first request and kept
};

// The one way to make a client. The caller sets the time-outs and owns it.
std::unique_ptr<HttpClient> MakeHttpClient();

}  // namespace net
