#include "tls/tls_host_address.h"

#include <gtest/gtest.h>

namespace {

TEST(TlsHostAddress, OnlyTheSameFourBytesOfADottedAddressMatch) {
  const std::string loopback("\x7f\x00\x00\x01", 4);
  const std::string other("\x7f\x00\x00\x02", 4);
  const std::string ipv6Loopback(std::string(15, '\0') + "\x01");
  struct Case {
    const char* host;
    std::vector<std::string> addresses;
    bool names;
  } cases[] = {
      {"127.0.0.1", {loopback}, true},
      {"127.0.0.1", {other, loopback}, true},
      {"127.0.0.1", {other}, false},
      {"127.0.0.1", {}, false},
      {"127.0.0.1", {ipv6Loopback}, false},
      {"127.0.0.1", {loopback.substr(0, 3)}, false},
      // Not a dotted IPv4 address: a name, or a spelling the resolver might read otherwise.
      {"localhost", {loopback}, false},
      {"127.0.0.01", {loopback}, false},
      {"127.0.1", {loopback}, false},
      {"127.0.0.1.", {loopback}, false},
      {"127.0.0.1 ", {loopback}, false},
      {"127.0.0.256", {std::string("\x7f\x00\x00\x00", 4)}, false},
      {"127.0.0.1000", {loopback}, false},
      {"255.255.255.255", {std::string(4, '\xff')}, true},
      {"0.0.0.0", {std::string(4, '\0')}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(net::NamesIpv4Host(c.host, c.addresses), c.names) << c.host;
}

}  // namespace
