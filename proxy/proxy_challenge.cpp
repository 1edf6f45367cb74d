#include "proxy/proxy_challenge.h"

#include <algorithm>

#include "http/ascii_text.h"
#include "http/base64.h"

namespace net {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The members of a comma list, trimmed, with commas inside quoted strings
// (and their backslash escapes) kept in their member.
std::vector<std::string_view> ListMembers(std::string_view list) {
  std::vector<std::string_view> members;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i <= list.size(); ++i) {
    if (i < list.size()) {
      const char c = list[i];
      if (quoted && c == '\\') {
        ++i;
        continue;
      }
      if (c == '"') quoted = !quoted;
      if (c != ',' || quoted) continue;
    }
    const std::string_view member = Trim(list.substr(start, i - start));
    if (!member.empty()) members.push_back(member);
    start = i + 1;
  }
  return members;
}

const AuthChallenge* Find(const std::vector<AuthChallenge>& challenges, LogonScheme scheme) {
  for (const AuthChallenge& challenge : challenges)
    if (SameAsciiText(challenge.scheme, SchemeName(scheme))) return &challenge;
  return nullptr;
}

}  // namespace

const char* SchemeName(LogonScheme scheme) {
  return scheme == LogonScheme::kNegotiate ? "Negotiate" : "NTLM";
}

std::vector<AuthChallenge> ProxyChallenges(const ResponseHead& head) {
  std::vector<AuthChallenge> challenges;
  for (const auto& [name, value] : head.headers) {
    if (!SameAsciiText(name, "Proxy-Authenticate")) continue;
    for (std::string_view member : ListMembers(value)) {
      size_t blank = 0;
      while (blank < member.size() && !IsBlank(member[blank])) ++blank;
      const std::string_view word = member.substr(0, blank);
      const std::string_view rest = Trim(member.substr(blank));
      // "name=value" (or "name = value") is a parameter of the challenge before it.
      if (word.find('=') != std::string_view::npos || (!rest.empty() && rest.front() == '=')) {
        if (!challenges.empty()) challenges.back().data.append(", ").append(member);
        continue;
      }
      // A scheme is a token; anything else is no challenge we could read.
      if (!std::all_of(word.begin(), word.end(), IsTokenChar)) continue;
      challenges.push_back({std::string(word), std::string(rest)});
    }
  }
  return challenges;
}

bool ProxyLogonRounds::Take(const ResponseHead& head) {
  if (over_) return false;
  over_ = true;  // until this round is known to be one we answer
  if (rounds_ == kMostRounds) return false;
  const std::vector<AuthChallenge> challenges = ProxyChallenges(head);
  if (rounds_ == 0) {
    if (Find(challenges, LogonScheme::kNegotiate))
      scheme_ = LogonScheme::kNegotiate;
    else if (Find(challenges, LogonScheme::kNtlm))
      scheme_ = LogonScheme::kNtlm;
    else
      return false;
    serverToken_.clear();
  } else {
    const AuthChallenge* challenge = Find(challenges, scheme_);
    if (!challenge || challenge->data.empty()) return false;
    std::optional<std::string> token = DecodeBase64(challenge->data);
    if (!token) return false;
    serverToken_ = std::move(*token);
  }
  ++rounds_;
  over_ = false;
  return true;
}

std::string ProxyAuthorizationLine(LogonScheme scheme, std::string_view token) {
  return std::string("Proxy-Authorization: ") + SchemeName(scheme) + " " + EncodeBase64(token) +
         "\r\n";
}

}  // namespace net
