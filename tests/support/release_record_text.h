// A release record written as the publisher's kit writes it: the lines
// the signature covers, and the whole text with its signature line. Header
// only and free of Windows headers: the native fuzz build uses it too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "net/base64.h"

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

// The seven lines before the signature.
inline std::string RecordBody(const RecordFields& f) {
  const auto file = [](const char* key, const RecordFile& r) {
    return std::string(key) + " " + std::to_string(r.size) + " " + r.sha256 + "\n";
  };
  return "AutoupdateVindoran release 1\nnumber " + std::to_string(f.number) + "\nexpires " +
         std::to_string(f.expires) + "\nchannel " + f.channel + "\n" +
         file("manifest", f.manifest) + file("launcher", f.launcher) + file("config", f.config);
}

// What the signature covers: the context and its NUL, then the body.
inline std::string RecordSignedMessage(const std::string& body) {
  return std::string("AutoupdateVindoran release record", 34) + body;
}

inline std::string RecordText(const std::string& body, const std::string& derSignature) {
  return body + "signature " + net::EncodeBase64(derSignature) + "\n";
}

}  // namespace testfiles
