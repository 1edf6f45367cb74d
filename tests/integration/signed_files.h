// A signed release as the publisher's kit serves it: the release record
// beside the manifest, naming the manifest, the launcher and config.ini.
#pragma once

#include <string>

#include "release_record_text.h"
#include "signing_key.h"

namespace itest {

// The size and SHA-256 of `bytes`, as a record names a file.
testfiles::RecordFile Recorded(const std::string& bytes);

// Fields that expire in a day.
testfiles::RecordFields FreshRecord(uint64_t number);

// Serves at www/`relative` the record of `fields`, signed by `publisher`.
void PutReleaseRecord(const std::string& relative, const testfiles::RecordFields& fields,
                      const testfiles::SigningKey& publisher);

// Serves at www/`relative` the two-key record of `fields`: its content up
// to `until` signed by `publisher`, its expiry (fields.expires) by `expiry`.
void PutTwoKeyRecord(const std::string& relative, const testfiles::RecordFields& fields,
                     uint64_t until, const testfiles::SigningKey& publisher,
                     const testfiles::SigningKey& expiry);

}  // namespace itest
