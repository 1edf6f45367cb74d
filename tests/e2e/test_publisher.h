// The publisher of the signed-mode tests: serves a release as the kit does,
// its record signed with this build's throw-away key (VD_SIGNING_KEY),
// which the signed test updater trusts.
#pragma once

#include <string>
#include <vector>

#include "install_folder.h"
#include "signed_files.h"

namespace e2e {

// The self-update folder (`exe` with its digest, `config`), the game files
// at the top of www/<server>/ with their manifest (each entry with its
// SHA-256), and beside it the release record of `fields`, naming the files
// served unless `fields` names others.
void PublishSignedRelease(const std::string& server, const std::string& exe,
                          const std::string& config, const std::vector<GameFile>& files,
                          testfiles::RecordFields fields = itest::FreshRecord(1));

}  // namespace e2e
