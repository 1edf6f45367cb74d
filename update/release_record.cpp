/*
 * Reads a served release record into a ReleaseRecord and judges whether it may be taken.
 * ParseReleaseRecord cuts the bytes into lines, kept as views into the caller's buffer, passes
 * each to the small field readers and rebuilds the exact bytes each signature covers. The first
 * malformed part ends the parse with nullopt, so no half-filled record gets out. No signature is
 * verified here: a parsed record is only well formed, and JudgeRecord expects one whose signature
 * has already verified.
 */
#include "update/release_record.h"

#include <array>

#include "http/base64.h"

namespace update {
namespace {

// The contexts keep any other file a key ever signed from passing as a
// record, and an expiry's signature from passing as a release's.
constexpr char kContext[] = "AutoupdateVindoran release record";
constexpr char kExpiryContext[] = "AutoupdateVindoran release expiry";
constexpr char kFirstLine[] = "AutoupdateVindoran release 1";
constexpr char kTwoKeyFirstLine[] = "AutoupdateVindoran release 2";
// The largest number taken, 2^63 - 1, so a recorded size still fits the int64_t that SelfUpdateRun
// casts it to.
constexpr uint64_t kBelow2To63 = (uint64_t{1} << 63) - 1;

// The next line of `rest` without its LF; advances `rest`. nullopt when no LF ends it.
std::optional<std::string_view> TakeLine(std::string_view& rest) {
  const size_t end = rest.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return line;
}

// The next field of `line` up to one space or the end; advances `line`.
std::string_view TakeField(std::string_view& line) {
  const size_t end = line.find(' ');
  const std::string_view field = line.substr(0, end);
  // Without a space `end` is npos, and npos + 1 would wrap to 0 and leave the field in `line`, so
  // the whole rest is dropped instead.
  line.remove_prefix(end == std::string_view::npos ? line.size() : end + 1);
  return field;
}

// A decimal below 2^63, no sign, no leading zero.
std::optional<uint64_t> Decimal(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so `value` cannot overflow. At 922337203685477580 a digit 7 still
    // passes and gives 2^63 - 1; a digit 8 lowers the quotient to 922337203685477579 and is
    // refused.
    if (value > (kBelow2To63 - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

bool LowerHex64(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool Channel(std::string_view text) {
  if (text.empty() || text.size() > 255) return false;
  // Printable ASCII without the space, which splits fields. Bytes from 0x80 up fail whether char
  // is signed (negative) or not (above 0x7e).
  for (char c : text)
    if (c < 0x21 || c > 0x7e) return false;
  return true;
}

// "<key> <value>" with one value; the value, or nullopt.
std::optional<std::string_view> Field(std::string_view line, std::string_view key) {
  // TakeField has moved `line` on to the value. "number  7" with two spaces leaves " 7" and is
  // refused, as is a trailing space.
  if (TakeField(line) != key || line.empty() || line.find(' ') != std::string_view::npos)
    return std::nullopt;
  return line;
}

// "<key> <SIZE> <SHA256>".
std::optional<RecordedFile> FileLine(std::string_view line, std::string_view key) {
  if (TakeField(line) != key) return std::nullopt;
  const std::optional<uint64_t> size = Decimal(TakeField(line));
  // `line` is all that follows the size, so an extra field or trailing space breaks the 64-digit
  // check.
  if (!size || !LowerHex64(line)) return std::nullopt;
  return RecordedFile{*size, std::string(line)};
}

std::optional<RawSignature> Signature(std::string_view base64) {
  const std::optional<std::string> der = net::DecodeBase64(base64);
  if (!der) return std::nullopt;
  return SignatureFromDer(*der);
}

}  // namespace

std::optional<ReleaseRecord> ParseReleaseRecord(std::string_view bytes) {
  if (bytes.size() > kReleaseRecordLimit) return std::nullopt;
  std::string_view rest = bytes;
  std::array<std::string_view, 10> lines;
  const std::optional<std::string_view> first = TakeLine(rest);
  if (!first || (*first != kFirstLine && *first != kTwoKeyFirstLine)) return std::nullopt;
  const bool twoKeys = *first == kTwoKeyFirstLine;
  const size_t count = twoKeys ? 10 : 8;
  lines[0] = *first;
  for (size_t i = 1; i < count; ++i) {
    const std::optional<std::string_view> taken = TakeLine(rest);
    if (!taken) return std::nullopt;
    lines[i] = *taken;
  }
  // Bytes after the last line would be covered by no signature.
  if (!rest.empty()) return std::nullopt;

  ReleaseRecord record;
  record.version = twoKeys ? 2 : 1;
  // A two-key record's third line is the release key's bound; its expiry
  // comes after the release key's signature.
  const std::optional<std::string_view> number = Field(lines[1], "number");
  const std::optional<std::string_view> bound = Field(lines[2], twoKeys ? "until" : "expires");
  const std::optional<std::string_view> channel = Field(lines[3], "channel");
  const std::optional<std::string_view> signature = Field(lines[7], "signature");
  if (!number || !bound || !channel || !signature) return std::nullopt;
  const std::optional<uint64_t> numberValue = Decimal(*number);
  const std::optional<uint64_t> boundValue = Decimal(*bound);
  if (!numberValue || *numberValue == 0 || !boundValue || !Channel(*channel)) return std::nullopt;
  record.number = *numberValue;
  // Both start from the third line's bound; a two-key record replaces `expires` below, while
  // `until` keeps the release key's limit.
  record.until = record.expires = *boundValue;
  record.channel = std::string(*channel);

  const std::optional<RecordedFile> manifest = FileLine(lines[4], "manifest");
  const std::optional<RecordedFile> launcher = FileLine(lines[5], "launcher");
  const std::optional<RecordedFile> config = FileLine(lines[6], "config");
  if (!manifest || !launcher || !config) return std::nullopt;
  record.manifest = *manifest;
  record.launcher = *launcher;
  record.config = *config;

  const std::optional<RawSignature> raw = Signature(*signature);
  if (!raw) return std::nullopt;
  record.signature = *raw;
  // lines[7] points into `bytes`, so the difference is the signature line's offset. The content is
  // taken as served, up to and including the LF of the config line; rebuilding it from parsed
  // fields could change the signed bytes.
  const std::string_view content =
      bytes.substr(0, static_cast<size_t>(lines[7].data() - bytes.data()));
  record.signedMessage.assign(kContext, sizeof kContext);  // its NUL included
  record.signedMessage.append(content);

  if (twoKeys) {
    const std::optional<std::string_view> expires = Field(lines[8], "expires");
    const std::optional<std::string_view> renewal = Field(lines[9], "renewal");
    if (!expires || !renewal) return std::nullopt;
    const std::optional<uint64_t> expiresValue = Decimal(*expires);
    const std::optional<RawSignature> renewalRaw = Signature(*renewal);
    if (!expiresValue || !renewalRaw) return std::nullopt;
    record.expires = *expiresValue;
    record.renewal = *renewalRaw;
    record.renewalMessage.assign(kExpiryContext, sizeof kExpiryContext);
    record.renewalMessage.append(content);
    record.renewalMessage.append(lines[8]);
    // TakeLine removed this LF, but the expiry line is signed with it.
    record.renewalMessage.push_back('\n');
  }
  return record;
}

RecordRefusal JudgeRecord(const ReleaseRecord& record, std::string_view channel,
                          std::optional<uint64_t> highest, uint64_t now) {
  if (record.channel != channel) return RecordRefusal::kOtherChannel;
  // With 7 as the highest, 6 is refused while 7 and 8 pass; with none stored, every number passes.
  if (highest && record.number < *highest) return RecordRefusal::kOlder;
  if (now >= record.expires || now >= record.until) return RecordRefusal::kExpired;
  return RecordRefusal::kNone;
}

}  // namespace update
