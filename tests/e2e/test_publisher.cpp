/*
 * Puts a complete signed release on the test web server: the updater with its config, the game
 * files, the manifest listing them, and last the release record signed over the chosen fields. The
 * strings served are the same ones that get hashed.
 */
#include "test_publisher.h"

#include "digests.h"
#include "install_folder.h"
#include "servers.h"
#include "signing_key.h"
#include "test_files.h"
#include "win/strings.h"

namespace e2e {
namespace {

// One manifest member of a file in www/<server>/, with the "sha256" field
// the kit writes.
std::string SignedEntry(const std::string& server, const GameFile& f) {
  // The returned text is joined straight after the path member, so when not empty it must bring
  // its own leading comma.
  const std::string indexFields = PutGameFile(server + "/", f);
  return "\"" + f.name + "\": {\"link\": \"" + WwwBase() + server +
         "/\", \"checkType\": \"md5\", \"fileSize\": " + std::to_string(f.bytes.size()) +
         ", \"md5\": \"" + Md5Hex(f.bytes) + "\", \"sha256\": \"" + testfiles::Sha256Hex(f.bytes) +
         "\", \"path\": \"/\"" + indexFields + "}";
}

}  // namespace

void PublishSignedRelease(const std::string& server, const std::string& exe,
                          const std::string& config, const std::vector<GameFile>& files,
                          testfiles::RecordFields fields) {
  PublishUpdater(exe, Md5Hex(exe), config);
  std::string members;
  for (const GameFile& f : files) {
    members += (members.empty() ? "" : ",") + SignedEntry(server, f);
  }
  const std::string manifest = "{\"file2Update\": {" + members + "}}";
  itest::PutWwwFile(server + "/downloadconfig.json", manifest);
  // An empty sha256 marks a field to fill in, and the whole field is replaced; one with a digest
  // stays as the caller set it, even if it disagrees with the served bytes.
  if (fields.manifest.sha256.empty()) fields.manifest = itest::Recorded(manifest);
  if (fields.launcher.sha256.empty()) fields.launcher = itest::Recorded(exe);
  if (fields.config.sha256.empty()) fields.config = itest::Recorded(config);
  itest::PutReleaseRecord(
      server + "/downloadconfig.json.release", fields,
      testfiles::SigningKey::FromPem(testfiles::ReadBytes(EnvPath("VD_SIGNING_KEY"))));
}

}  // namespace e2e
