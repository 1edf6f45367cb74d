#include "test_publisher.h"

#include "digests.h"
#include "install_folder.h"
#include "servers.h"
#include "signing_key.h"
#include "test_files.h"
#include "win/strings.h"

namespace e2e {
namespace {

// Serves `bytes` at www/`relative`, signed with this build's key as `signature` says.
void PutSignedWwwFile(const std::string& relative, const std::string& bytes, Signature signature) {
  itest::PutSignedWwwFile(
      relative, bytes,
      testfiles::SigningKey::FromPem(testfiles::ReadBytes(EnvPath("VD_SIGNING_KEY"))), signature);
}

// One manifest member of a file in www/<server>/, with the "sha256" field
// the kit writes.
std::string SignedEntry(const std::string& server, const std::string& name,
                        const std::string& bytes) {
  return "\"" + name + "\": {\"link\": \"" + win::WideToUtf8(itest::NginxUrl(L"/")) + server +
         "/\", \"checkType\": \"md5\", \"fileSize\": " + std::to_string(bytes.size()) +
         ", \"md5\": \"" + Md5Hex(bytes) + "\", \"sha256\": \"" + testfiles::Sha256Hex(bytes) +
         "\", \"path\": \"/\"}";
}

}  // namespace

void PublishSignedUpdater(const std::string& exe, const std::string& config,
                          const Signatures& signatures) {
  const std::string folder = "KeVindoran/UpdateSelf_KEVD/";
  PutSignedWwwFile(folder + "md5.txt", Md5Hex(exe), signatures.digest);
  PutSignedWwwFile(folder + "AutoupdateVindoran.exe", exe, signatures.launcher);
  PutSignedWwwFile(folder + "config.ini", config, signatures.config);
}

void PublishSignedGame(const std::string& server, const std::vector<GameFile>& files,
                       Signature manifestSignature) {
  std::string members;
  for (const GameFile& f : files) {
    itest::PutWwwFile(server + "/" + f.name, f.bytes);
    members += (members.empty() ? "" : ",") + SignedEntry(server, f.name, f.bytes);
  }
  PutSignedWwwFile(server + "/downloadconfig.json", "{\"file2Update\": {" + members + "}}",
                   manifestSignature);
}

}  // namespace e2e
