#include "http/http_response_parser.h"

#include "http/ascii_text.h"

#include <algorithm>
#include <limits>

namespace net {
namespace {

constexpr std::int64_t kMaxInt64 = std::numeric_limits<std::int64_t>::max();

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Controls other than tab may not appear in a status line or header value.
bool HasControlChars(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7F;
  });
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Calls `each` with every trimmed, non-empty member of a comma-separated list.
template <class F>
void ForEachListMember(std::string_view list, F each) {
  while (true) {
    size_t comma = list.find(',');
    std::string_view member = Trim(list.substr(0, comma));
    if (!member.empty()) each(member);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
}

bool ParseDecimal(std::string_view text, std::int64_t* value) {
  if (text.empty()) return false;
  std::int64_t result = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    int digit = c - '0';
    if (result > (kMaxInt64 - digit) / 10) return false;
    result = result * 10 + digit;
  }
  *value = result;
  return true;
}

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  char lower = AsciiLower(c);
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

}  // namespace

const std::string* ResponseHead::Find(std::string_view name) const {
  for (const auto& header : headers)
    if (SameAsciiText(header.first, name)) return &header.second;
  return nullptr;
}

HttpResponseParser::HttpResponseParser(bool headRequest, std::size_t maxHeadBytes)
    : headRequest_(headRequest), maxHeadBytes_(maxHeadBytes) {}

HttpResponseParser HttpResponseParser::ToConnect(std::size_t maxHeadBytes) {
  HttpResponseParser parser(false, maxHeadBytes);
  parser.connectRequest_ = true;
  return parser;
}

HttpResponseParser::Step HttpResponseParser::Feed(std::string_view input) {
  Step step;
  if (state_ == State::kHead) step = FeedHead(input);
  if (state_ == State::kBody && step.consumed < input.size()) {
    Step body = FeedBody(input.substr(step.consumed));
    step.consumed += body.consumed;
    step.body = body.body;
  }
  return step;
}

bool HttpResponseParser::ConnectionReusable() const {
  // The status line was checked to be "HTTP/1.<digit> ...".
  return state_ == State::kComplete && body_ != Body::kUntilClose && !head_.connectionClose &&
         head_.statusLine[7] >= '1';
}

void HttpResponseParser::Finish() {
  if (state_ == State::kHead) {
    Fail(headBytes_ == 0 ? "The connection was closed without a response"
                         : "The connection was closed before the response headers were complete");
  } else if (state_ == State::kBody) {
    if (body_ == Body::kUntilClose)
      state_ = State::kComplete;
    else
      Fail("The connection was closed before the whole response body arrived");
  }
}

bool HttpResponseParser::TakeLine(std::string_view input, std::size_t* consumed) {
  size_t lf = input.find('\n');
  size_t take = lf == std::string_view::npos ? input.size() : lf + 1;
  *consumed = take;
  headBytes_ += take;
  if (headBytes_ > maxHeadBytes_) {
    Fail(phase_ == Phase::kChunkSize ? "A chunk size line of the response is too long"
                                     : "The response headers are too large");
    return false;
  }
  if (lf == std::string_view::npos) {
    line_.append(input.data(), input.size());
    return false;
  }
  line_.append(input.data(), lf);
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();  // a bare LF is tolerated too
  return true;
}

HttpResponseParser::Step HttpResponseParser::FeedHead(std::string_view input) {
  Step step;
  while (state_ == State::kHead && step.consumed < input.size()) {
    size_t used = 0;
    bool ended = TakeLine(input.substr(step.consumed), &used);
    step.consumed += used;
    if (!ended) break;
    if (phase_ == Phase::kStatusLine)
      OnStatusLine();
    else if (line_.empty())
      OnHeadEnd();
    else
      OnHeaderLine();
    line_.clear();
  }
  return step;
}

HttpResponseParser::Step HttpResponseParser::FeedBody(std::string_view input) {
  Step step;
  while (state_ == State::kBody && step.consumed < input.size()) {
    std::string_view rest = input.substr(step.consumed);
    if (phase_ == Phase::kData) {
      size_t take = rest.size();
      if (body_ != Body::kUntilClose && static_cast<std::uint64_t>(remaining_) < take)
        take = static_cast<size_t>(remaining_);
      step.body = rest.substr(0, take);
      step.consumed += take;
      if (body_ != Body::kUntilClose) {
        remaining_ -= static_cast<std::int64_t>(take);
        if (remaining_ == 0) {
          if (body_ == Body::kLength)
            state_ = State::kComplete;
          else
            phase_ = Phase::kChunkDataEnd;
        }
      }
      return step;  // one body span per step, so the caller can hand it on uncopied
    }
    if (phase_ == Phase::kChunkDataEnd) {
      // Exactly CRLF (or a bare LF) must follow chunk data; fail at the first other byte.
      char c = rest.front();
      ++step.consumed;
      if (c == '\r' && !lineHadCr_) {
        lineHadCr_ = true;
      } else if (c == '\n') {
        lineHadCr_ = false;
        phase_ = Phase::kChunkSize;
        headBytes_ = 0;
      } else {
        Fail("Chunk data of the response is not followed by a line end");
      }
      continue;
    }
    size_t used = 0;
    bool ended = TakeLine(rest, &used);
    step.consumed += used;
    if (!ended) break;
    if (phase_ == Phase::kChunkSize) {
      OnChunkSizeLine();
    } else if (line_.empty()) {  // end of the trailers
      state_ = State::kComplete;
    } else {
      size_t colon = line_.find(':');
      if (colon == 0 || colon == std::string::npos ||
          !std::all_of(line_.begin(), line_.begin() + static_cast<std::ptrdiff_t>(colon),
                       IsTokenChar) ||
          HasControlChars(line_))
        Fail("A trailer line of the response is malformed");
    }
    line_.clear();
  }
  return step;
}

void HttpResponseParser::OnStatusLine() {
  // "HTTP/1.x NNN reason"; the reason may be empty, and so may its space.
  const std::string& l = line_;
  bool ok = l.size() >= 12 && l.compare(0, 7, "HTTP/1.") == 0 && IsDigit(l[7]) && l[8] == ' ' &&
            IsDigit(l[9]) && IsDigit(l[10]) && IsDigit(l[11]) && (l.size() == 12 || l[12] == ' ') &&
            !HasControlChars(l);
  int status = ok ? (l[9] - '0') * 100 + (l[10] - '0') * 10 + (l[11] - '0') : 0;
  if (!ok || status < 100 || status > 599) {
    Fail("The response does not begin with a valid HTTP status line");
    return;
  }
  head_ = ResponseHead();
  head_.statusLine = l;
  head_.status = status;
  phase_ = Phase::kHeaders;
}

void HttpResponseParser::OnHeaderLine() {
  if (line_.front() == ' ' || line_.front() == '\t') {
    // An obsolete fold continues the value above it; unfolded, it reads as one space.
    if (head_.headers.empty() || HasControlChars(line_)) {
      Fail("A header line of the response is malformed");
      return;
    }
    std::string& value = head_.headers.back().second;  // kept trimmed
    std::string_view more = Trim(line_);
    if (!value.empty() && !more.empty()) value += ' ';
    value.append(more);
    return;
  }
  size_t colon = line_.find(':');
  std::string_view line(line_);
  std::string_view name = line.substr(0, colon);
  if (colon == std::string::npos || name.empty() ||
      !std::all_of(name.begin(), name.end(), IsTokenChar) || HasControlChars(line)) {
    Fail("A header line of the response is malformed");
    return;
  }
  head_.headers.emplace_back(std::string(name), std::string(Trim(line.substr(colon + 1))));
}

void HttpResponseParser::OnHeaderValue(std::string_view name, std::string_view value) {
  if (SameAsciiText(name, "Content-Length")) {
    // A list of equal values (or a repeated header) is one length; differing ones are an attack or
    // a bug.
    bool valid = true;
    int members = 0;
    ForEachListMember(value, [&](std::string_view member) {
      std::int64_t length = 0;
      ++members;
      if (!ParseDecimal(member, &length) ||
          (head_.contentLength >= 0 && head_.contentLength != length))
        valid = false;
      else
        head_.contentLength = length;
    });
    if (!valid || members == 0) {
      Fail("The response has an invalid Content-Length");
      return;
    }
  } else if (SameAsciiText(name, "Connection")) {
    ForEachListMember(value, [&](std::string_view token) {
      if (SameAsciiText(token, "close")) head_.connectionClose = true;
    });
  }
}

void HttpResponseParser::OnHeadEnd() {
  // Values are read only here, once folded lines have been joined to them.
  for (const auto& header : head_.headers) {
    OnHeaderValue(header.first, header.second);
    if (state_ == State::kFailed) return;
  }
  int status = head_.status;
  if (status >= 100 && status < 200 && status != 101) {
    phase_ = Phase::kStatusLine;  // an interim response: the real one follows
    return;
  }
  bool hasTransferEncoding = false;
  bool chunked = false;
  bool identity = false;
  bool unsupported = false;
  for (const auto& header : head_.headers) {
    if (!SameAsciiText(header.first, "Transfer-Encoding")) continue;
    hasTransferEncoding = true;
    ForEachListMember(header.second, [&](std::string_view coding) {
      if (SameAsciiText(coding, "chunked") && !chunked)
        chunked = true;
      else if (SameAsciiText(coding, "identity"))
        identity = true;
      else
        unsupported = true;  // a second "chunked" or anything after it, too
    });
  }
  if (hasTransferEncoding) {
    head_.chunked = chunked;
    head_.contentLength = -1;  // framing by Transfer-Encoding overrides any length
  }
  hasHead_ = true;
  phase_ = Phase::kData;

  if (headRequest_ || status < 200 || status == 204 || status == 304 ||
      (connectRequest_ && status <= 299)) {
    body_ = Body::kNone;
    state_ = State::kComplete;
  } else if (hasTransferEncoding) {
    if (unsupported || (!chunked && !identity)) {
      Fail("The response uses an unsupported Transfer-Encoding");
      return;
    }
    if (chunked) {
      body_ = Body::kChunked;
      phase_ = Phase::kChunkSize;
      headBytes_ = 0;
    } else {
      body_ = Body::kUntilClose;  // "identity" alone frames nothing: the close ends the body
    }
    state_ = State::kBody;
  } else if (head_.contentLength >= 0) {
    body_ = Body::kLength;
    remaining_ = head_.contentLength;
    state_ = remaining_ == 0 ? State::kComplete : State::kBody;
  } else {
    body_ = Body::kUntilClose;
    state_ = State::kBody;
  }
}

void HttpResponseParser::OnChunkSizeLine() {
  std::string_view line(line_);
  std::int64_t size = 0;
  size_t digits = 0;
  for (; digits < line.size(); ++digits) {
    int value = HexValue(line[digits]);
    if (value < 0) break;
    if (size > (kMaxInt64 >> 4)) {
      Fail("A chunk size of the response is too large");
      return;
    }
    size = size * 16 + value;
  }
  // After the digits only whitespace and chunk extensions (";name=value"), which carry nothing for
  // us.
  std::string_view rest = Trim(line.substr(digits));
  if (digits == 0 || (!rest.empty() && rest.front() != ';') || HasControlChars(rest)) {
    Fail("A chunk size line of the response is malformed");
    return;
  }
  headBytes_ = 0;
  if (size == 0) {
    phase_ = Phase::kTrailers;
  } else {
    remaining_ = size;
    phase_ = Phase::kData;
  }
}

void HttpResponseParser::Fail(std::string text) {
  if (state_ == State::kFailed) return;
  state_ = State::kFailed;
  error_ = std::move(text);
}

}  // namespace net
