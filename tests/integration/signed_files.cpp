#include "signed_files.h"

#include "servers.h"

namespace itest {

void PutSignedWwwFile(const std::string& relative, const std::string& bytes,
                      const testfiles::SigningKey& publisher, Signature signature) {
  PutWwwFile(relative, bytes);
  switch (signature) {
    case Signature::kValid:
      PutWwwFile(relative + ".sig", publisher.Sign(bytes));
      break;
    case Signature::kForged:
      PutWwwFile(relative + ".sig", testfiles::SigningKey::Generate().Sign(bytes));
      break;
    case Signature::kMissing:
      RemoveWwwFile(relative + ".sig");
      break;
  }
}

}  // namespace itest
