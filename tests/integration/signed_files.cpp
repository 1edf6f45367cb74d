/*
 * Builds signed release records with the testfiles helpers and puts them where nginx serves them.
 * The fields become a body, the body is signed, and body and signature are joined into the served
 * text.
 */
#include "signed_files.h"

#include <ctime>

#include "digests.h"
#include "servers.h"

namespace itest {

testfiles::RecordFile Recorded(const std::string& bytes) {
  return {bytes.size(), testfiles::Sha256Hex(bytes)};
}

testfiles::RecordFields FreshRecord(uint64_t number) {
  testfiles::RecordFields fields;
  fields.number = number;
  fields.expires = static_cast<uint64_t>(std::time(nullptr)) + 24 * 3600;
  return fields;
}

void PutReleaseRecord(const std::string& relative, const testfiles::RecordFields& fields,
                      const testfiles::SigningKey& publisher) {
  // The same string is signed and served; building it twice would risk a signature over other
  // bytes.
  const std::string body = testfiles::RecordBody(fields);
  PutWwwFile(relative,
             testfiles::RecordText(body, publisher.Sign(testfiles::RecordSignedMessage(body))));
}

void PutTwoKeyRecord(const std::string& relative, const testfiles::RecordFields& fields,
                     uint64_t until, const testfiles::SigningKey& publisher,
                     const testfiles::SigningKey& expiry) {
  // The publisher signs the body, which carries `until`; the expiry key signs that body together
  // with fields.expires.
  const std::string body = testfiles::RecordBody(fields, until);
  PutWwwFile(relative,
             testfiles::TwoKeyRecordText(
                 body, publisher.Sign(testfiles::RecordSignedMessage(body)), fields.expires,
                 expiry.Sign(testfiles::ExpirySignedMessage(body, fields.expires))));
}

}  // namespace itest
