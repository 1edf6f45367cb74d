// The HTTP response parser on any bytes from the server. Every step keeps the
// parser's promises (progress, body bytes inside what it consumed, nothing
// taken once final), and the outcome does not depend on how the bytes were cut
// into reads: fed whole, in uneven pieces, and byte by byte, it ends the same.
// The Content-Range reader runs on every header value and on the raw bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/content_range.h"
#include "http/http_response_parser.h"
#include "proxy/proxy_challenge.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using net::HttpResponseParser;
using State = HttpResponseParser::State;

bool IsFinal(State s) { return s == State::kComplete || s == State::kFailed; }

struct Outcome {
  State state = State::kHead;
  bool hasHead = false;
  bool reusable = false;
  net::ResponseHead head;
  std::string body;
  std::string error;
  std::size_t consumed = 0;
};

bool operator==(const Outcome& a, const Outcome& b) {
  return a.state == b.state && a.hasHead == b.hasHead && a.reusable == b.reusable &&
         a.head.statusLine == b.head.statusLine && a.head.status == b.head.status &&
         a.head.contentLength == b.head.contentLength && a.head.chunked == b.head.chunked &&
         a.head.connectionClose == b.head.connectionClose && a.head.headers == b.head.headers &&
         a.body == b.body && a.error == b.error &&
         // A failure may come sooner or later within the read that holds it.
         (a.state == State::kFailed || a.consumed == b.consumed);
}

// Feeds `input` in pieces of piece(offset) bytes, then reports the close.
// What the request was: the answer's framing depends on it.
enum class Asked { kGet, kHead, kConnect };

template <class Piece>
Outcome Run(std::string_view input, Asked asked, std::size_t maxHead, Piece piece) {
  HttpResponseParser parser = asked == Asked::kConnect
                                  ? HttpResponseParser::ToConnect(maxHead)
                                  : HttpResponseParser(asked == Asked::kHead, maxHead);
  Outcome out;
  while (out.consumed < input.size() && !IsFinal(parser.state())) {
    std::string_view read = input.substr(out.consumed, piece(out.consumed));
    while (!read.empty() && !IsFinal(parser.state())) {
      HttpResponseParser::Step step = parser.Feed(read);
      fuzz::Check(step.consumed >= 1 && step.consumed <= read.size(),
                  "Feed takes one byte or more of its input");
      fuzz::Check(
          step.body.empty() || (step.body.data() >= read.data() &&
                                step.body.data() + step.body.size() <= read.data() + step.consumed),
          "body bytes lie inside the consumed input");
      out.body.append(step.body);
      read.remove_prefix(step.consumed);
      out.consumed += step.consumed;
    }
  }
  if (IsFinal(parser.state()) && out.consumed < input.size()) {
    HttpResponseParser::Step step = parser.Feed(input.substr(out.consumed));
    fuzz::Check(step.consumed == 0 && step.body.empty(), "a final parser takes nothing more");
  }
  if (!IsFinal(parser.state())) parser.Finish();
  fuzz::Check(IsFinal(parser.state()), "the close ends every response");
  fuzz::Check(parser.state() != State::kFailed || !parser.error().empty(),
              "a failure says what was wrong");
  out.state = parser.state();
  out.hasHead = parser.HasHead();
  out.reusable = parser.ConnectionReusable();
  fuzz::Check(!out.reusable || out.state == State::kComplete,
              "only a complete response leaves its connection reusable");
  out.head = parser.head();
  out.error = parser.error();
  return out;
}

// A proxy's challenges in any head: each names a scheme, and the rounds of
// a logon take whatever they are given without reading past it.
void CheckChallenges(const net::ResponseHead& head) {
  for (const net::AuthChallenge& challenge : net::ProxyChallenges(head))
    fuzz::Check(
        !challenge.scheme.empty() && challenge.scheme.find_first_of(" \t,") == std::string::npos,
        "a challenge's scheme is one word");
  net::ProxyLogonRounds rounds;
  for (int i = 0; i <= net::ProxyLogonRounds::kMostRounds; ++i) rounds.Take(head);
  fuzz::Check(rounds.rounds() <= net::ProxyLogonRounds::kMostRounds, "a few rounds at most");
}

void CheckContentRange(std::string_view value) {
  const std::optional<net::ContentRange> range = net::ParseContentRange(value);
  if (!range) return;
  fuzz::Check(range->first <= range->last, "a range ends before it starts");
  fuzz::Check(!range->total || *range->total > range->last, "a range ends past the total");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (Asked asked : {Asked::kGet, Asked::kHead, Asked::kConnect}) {
    for (std::size_t maxHead : {HttpResponseParser::kDefaultMaxHeadBytes, std::size_t{64}}) {
      const Outcome whole =
          Run(input, asked, maxHead, [](std::size_t) { return std::string_view::npos; });
      const Outcome uneven = Run(input, asked, maxHead, [](std::size_t offset) {
        return 1 + (offset * 2654435761u >> 9) % 23;
      });
      const Outcome bytes = Run(input, asked, maxHead, [](std::size_t) { return std::size_t{1}; });
      fuzz::Check(whole == uneven && whole == bytes,
                  "the outcome depends on how the bytes were cut");
      for (const auto& header : whole.head.headers) CheckContentRange(header.second);
      CheckChallenges(whole.head);
    }
  }
  CheckContentRange(input);
  return 0;
}
