// A signature fetched while a window waits: a server that accepts the
// request and never answers is given up at the caller's deadline, not after
// every attempt's own time-outs.
#include <windows.h>

#include <gtest/gtest.h>

#include "servers.h"
#include "update/publisher.h"

namespace {

// Any P-256 public key: nothing here is signed with it.
constexpr char kKeyText[] =
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAENgHBjP0YqPGT1+pbi7nhEC7frNA9DTizcBEUXEcaxlYjzEwbfv/"
    "xOloQw7viYi9jcQMJp/4awYnTd25zLYr9CA==";

TEST(SignatureFetch, AStallingServerIsGivenUpAtTheDeadline) {
  const update::Publisher publisher(kKeyText);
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
