// A release record written as the publisher's kit writes it: the lines
// the signature covers, and the whole text with its signature line. Header
// only and free of Windows headers: the native fuzz build uses it too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/base64.h"

namespace testfiles {

struct RecordFile {
  uint64_t size = 0;
  std::string sha256;
};

struct RecordFields {
  uint64_t number = 1;
  uint64_t expires = 0;
  std::string channel = "downloadconfig.json";
  RecordFile manifest, launcher, config;
};

// The seven lines before the signature. A two-key record (`until` set)
// has the release key's bound in place of the expiry.
inline std::string RecordBody(const RecordFields& f, std::optional<uint64_t> until = std::nullopt) {
  const auto file = [](const char* key, const RecordFile& r) {
    return std::string(key) + " " + std::to_string(r.size) + " " + r.sha256 + "\n";
  };
  return std::string("AutoupdateVindoran release ") + (until ? "2\nnumber " : "1\nnumber ") +
         std::to_string(f.number) + (until ? "\nuntil " : "\nexpires ") +
         std::to_string(until ? *until : f.expires) + "\nchannel " + f.channel + "\n" +
         file("manifest", f.manifest) + file("launcher", f.launcher) + file("config", f.config);
}

// What the signature covers: the context and its NUL, then the body.
inline std::string RecordSignedMessage(const std::string& body) {
  return std::string("AutoupdateVindoran release record", 34) + body;
}

inline std::string RecordText(const std::string& body, const std::string& derSignature) {
  return body + "signature " + net::EncodeBase64(derSignature) + "\n";
}

// A two-key record's expiry line, and what the expiry key signs: its own
// context and NUL, the body, then that line.
inline std::string ExpiryLine(uint64_t expires) {
  return "expires " + std::to_string(expires) + "\n";
}
inline std::string ExpirySignedMessage(const std::string& body, uint64_t expires) {
  return std::string("AutoupdateVindoran release expiry", 34) + body + ExpiryLine(expires);
}

inline std::string TwoKeyRecordText(const std::string& body, const std::string& releaseSignature,
                                    uint64_t expires, const std::string& expirySignature) {
  return RecordText(body, releaseSignature) + ExpiryLine(expires) + "renewal " +
         net::EncodeBase64(expirySignature) + "\n";
}

}  // namespace testfiles
