// Incremental reader of one HTTP/1.x response, fed with bytes as they arrive.
// Pure: no Windows headers, no I/O; it never reads outside what it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

struct ResponseHead {
  std::string statusLine;  // as received, without its line end
  int status = 0;
  std::int64_t contentLength = -1;  // -1 when absent or overridden by Transfer-Encoding
  bool chunked = false;
  bool connectionClose = false;
  std::vector<std::pair<std::string, std::string>> headers;  // in order, values trimmed

  // The first header of that name (compared case-insensitively), or nullptr.
  const std::string* Find(std::string_view name) const;
};

class HttpResponseParser {
 public:
  enum class State { kHead, kBody, kComplete, kFailed };

  static constexpr std::size_t kDefaultMaxHeadBytes = 64 * 1024;

  // A response to HEAD never has a body, whatever its headers say.
  explicit HttpResponseParser(bool headRequest, std::size_t maxHeadBytes = kDefaultMaxHeadBytes);
  // The answer to a CONNECT: a 2xx opens the tunnel and has no body, whatever
  // its headers say; any other status has one, framed as usual.
  static HttpResponseParser ToConnect(std::size_t maxHeadBytes = kDefaultMaxHeadBytes);

  struct Step {
    std::size_t consumed = 0;
    std::string_view body;  // body bytes inside the fed input; valid while the input is
  };

  // Consumes a prefix of `input`: at least one byte while the state is kHead
  // or kBody, none once it is final. Call again with the rest until it is all
  // consumed or the state is final. Bytes after a complete response are left.
  Step Feed(std::string_view input);

  // The peer closed the connection: completes a body delimited by the close,
  // fails a response that is not yet complete.
  void Finish();

  State state() const { return state_; }
  // True once the status line and headers have been read (even if the body later fails).
  bool HasHead() const { return hasHead_; }
  const ResponseHead& head() const { return head_; }
  // Whether the connection may carry another request after this complete
  // response: HTTP/1.1 or later, no "Connection: close", and a body whose
  // end was framed rather than marked by the close.
  bool ConnectionReusable() const;
  // Whether the body is being read and only the close can end it.
  bool BodyEndsAtClose() const { return state_ == State::kBody && body_ == Body::kUntilClose; }
  // What was wrong, in English, when the state is kFailed.
  const std::string& error() const { return error_; }

 private:
  enum class Body { kNone, kLength, kChunked, kUntilClose };
  enum class Phase { kStatusLine, kHeaders, kData, kChunkSize, kChunkDataEnd, kTrailers };

  Step FeedHead(std::string_view input);
  Step FeedBody(std::string_view input);
  // Collects one line into line_; true when it has ended (line_ then holds it without its end).
  bool TakeLine(std::string_view input, std::size_t* consumed);
  void OnStatusLine();
  void OnHeaderLine();
  // Takes what the framing needs from one whole (unfolded) header.
  void OnHeaderValue(std::string_view name, std::string_view value);
  void OnHeadEnd();
  void OnChunkSizeLine();
  void Fail(std::string text);

  bool headRequest_;
  bool connectRequest_ = false;
  std::size_t maxHeadBytes_;
  std::size_t headBytes_ = 0;  // bytes of the current head or trailer block so far
  State state_ = State::kHead;
  Phase phase_ = Phase::kStatusLine;
  Body body_ = Body::kNone;
  bool hasHead_ = false;
  bool lineHadCr_ = false;
  std::string line_;
  std::int64_t remaining_ = 0;  // of the Content-Length body or of the current chunk
  ResponseHead head_;
  std::string error_;
};

}  // namespace net
