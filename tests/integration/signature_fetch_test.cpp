// The publisher's signature of a file, fetched from beside it ("<url>.sig")
// on real servers: only the trusted key's signature of these very bytes
// vouches for them, no other answer costs a wait, and a caller that waits
// with a window open gives the whole fetch one deadline.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "servers.h"
#include "signing_key.h"
#include "update/publisher.h"

namespace {

using itest::FaultUrl;
using itest::NginxUrl;

TEST(SignatureFetch, OnlyTheTrustedKeysSignatureVouches) {
  const testfiles::SigningKey trusted = testfiles::SigningKey::Generate();
  const update::Publisher publisher(trusted.PublicKeyText());
  ASSERT_TRUE(publisher.SignedMode());
  const std::string bytes = "the bytes of a release";
  itest::PutWwwFile("sigfetch/signed.bin.sig", trusted.Sign(bytes));
  itest::PutWwwFile("sigfetch/forged.bin.sig", testfiles::SigningKey::Generate().Sign(bytes));
  itest::RemoveWwwFile("sigfetch/missing.bin.sig");
  struct Case {
    const char* what;
    std::wstring url;  // of the file; its signature is at url + ".sig"
    bool vouches;
  } cases[] = {
      {"signed with the trusted key", NginxUrl(L"/sigfetch/signed.bin"), true},
      {"signed with another key", NginxUrl(L"/sigfetch/forged.bin"), false},
      {"no signature (404)", NginxUrl(L"/sigfetch/missing.bin"), false},
      {"a server error (503)", FaultUrl(L"/status/503/x.bin"), false},
      // 100000 bytes announced, half of them sent, then a minute's silence:
      // only a fetch that stops at a signature's size is done at once.
      {"far longer than a signature", FaultUrl(L"/stallbody/100000/60/x.bin"), false},
      {"a body without end", FaultUrl(L"/endless/0/x.bin"), false},
  };
  for (const Case& c : cases) {
    const ULONGLONG start = ::GetTickCount64();
    EXPECT_EQ(publisher.Signed(bytes, c.url), c.vouches) << c.what;
    // Each read may wait 15 s: a refusal that took that long waited for nothing.
    EXPECT_LT(::GetTickCount64() - start, 10000u) << c.what;
  }
  // The trusted signature vouches for its bytes only.
  EXPECT_FALSE(publisher.Signed(bytes + " ", NginxUrl(L"/sigfetch/signed.bin")));
}

// A server that accepts the request and never answers is given up at the
// caller's deadline, not after every attempt's own time-outs.
TEST(SignatureFetch, AStallingServerIsGivenUpAtTheDeadline) {
  const update::Publisher publisher(testfiles::SigningKey::Generate().PublicKeyText());
  ASSERT_TRUE(publisher.SignedMode());
  // The fault server keeps each request of this path for 60 s without a byte;
  // three attempts of 15 s would take 45 s.
  const ULONGLONG start = ::GetTickCount64();
  EXPECT_FALSE(publisher.Signed("[Client]\r\n", itest::FaultUrl(L"/stall/60/config.ini"), 2000));
  const ULONGLONG took = ::GetTickCount64() - start;
  EXPECT_GE(took, 1500u);  // it did wait for the server
  EXPECT_LT(took, 12000u);
}

}  // namespace
