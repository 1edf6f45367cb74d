// What the integration tests talk to, from the environment the test run sets:
// VD_HTTP (nginx serving VD_WWW) and VD_FAULT (tests/servers/fault_server.py).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "win/winsock_session.h"

namespace itest {

// Full URLs: the server's base address followed by `path` (which starts with "/").
std::wstring NginxUrl(const std::wstring& path);
std::wstring FaultUrl(const std::wstring& path);
// The fault server's base address with another scheme or host put in front of its port.
std::wstring FaultPortUrl(const std::wstring& schemeAndHost, const std::wstring& path);

// The forward proxy scripts/servers.sh starts seven ports above nginx's,
// one above it the proxy that answers everything with 407 (Basic), and
// above that the one that wants an NTLM logon (tests/servers/ntlm.py's).
int ProxyPort();
int LogonProxyPort();
int NtlmProxyPort();
// What the forward proxy has received, one "<connection> <request line>" a line.
std::vector<std::string> ProxySaw();

// The caches in front of nginx that scripts/servers.sh starts forty ports
// above it: a café's squid (tests/servers/squid.conf.in), and one above it
// an nginx CDN edge (tests/servers/edge.conf.in) passing everything on to nginx.
int CafeCachePort();
int EdgePort();
// "http://127.0.0.1:<edge port>" followed by `path`.
std::wstring EdgeUrl(const std::wstring& path);

// nginx's https servers on the ports after the fault server's, and more from
// twenty above nginx's, each with its own certificate or settings
// (tests/servers/make_tls_certs.sh); the good one also passes /fault/... on
// to the fault server. The user root's CA is in the current user's root
// store alone; the revoked one is listed on the test CA's revocation list,
// whose server the revocation-offline one names where nothing answers; the
// fault server's https port (26) sits between the last two.
enum class TlsServer {
  kGood = 3,
  kWrongName = 4,
  kExpired = 5,
  kUnknownIssuer = 6,
  kUserRoot = 20,
  kIpOnly = 21,  // 127.0.0.1 as an IP address only, in no DNS name nor the subject
  kRevoked = 22,
  kRevocationOffline = 23,
  kTls12Only = 24,
  kClientCertificate = 25,  // asks for a client certificate, goes on without one
  kUnderRevokedCa = 27,     // its intermediate CA is on the test CA's list
};
// "https://127.0.0.1:<port>" followed by `path`.
std::wstring NginxTlsUrl(TlsServer server, const std::wstring& path);
// The fault server's answers over https, with the good certificate, straight
// from it (no nginx in between, so its way of ending a connection is kept).
std::wstring FaultTlsUrl(const std::wstring& path);
// The servers whose certificate the system refuses, with the reason the
// client gives for each.
struct RefusedCertificate {
  TlsServer server;
  std::wstring reason;
  // The client's error text: "Lỗi chứng chỉ TLS của 127.0.0.1: <reason>".
  std::wstring Error() const;
};
const std::vector<RefusedCertificate>& RefusedCertificates();
// Puts a file (folders made as needed) in the folder nginx serves; `relative` uses "/".
void PutWwwFile(const std::string& relative, const std::string& bytes);
void MakeWwwFolder(const std::string& relative);
// Sets a served file's time `days` back, as of a file published that long ago.
void BackdateWwwFile(const std::string& relative, int days);
void RemoveWwwFile(const std::string& relative);

// The body bytes nginx has sent so far for GETs of paths that start with
// `prefix` (from its access log): what a transfer cost on the wire; the
// second counts only what its https servers sent.
std::int64_t BodyBytesServed(const std::string& prefix);
std::int64_t BodyBytesServedOverHttps(const std::string& prefix);

// The requests nginx has answered since the servers started for paths that start with
// `prefix`, in order, each as "METHOD path status body-bytes" followed by
// " max-age=0" when it asked caches to revalidate and " range" when it
// asked for a range; any other Cache-Control shows as itself.
std::vector<std::string> RequestsFor(const std::string& prefix);

// One request as nginx logged it, with the connection that carried it.
struct ServedRequest {
  long connection = 0;  // nginx's serial number of the connection
  std::string method;
  std::string path;  // as asked: with its query, if any, and percent-encoded
  int status = 0;
  std::int64_t body = 0;  // body bytes sent
  std::string range;      // the Range header's value, or "-"
};
// The requests nginx has answered for paths that start with `prefix`, in order.
std::vector<ServedRequest> ServedRequests(const std::string& prefix);
// The serial number of the connection that asks: every connection nginx
// opens after this call has a higher one.
long NginxConnectionNow();
// The connections that carried GETs of exactly `path` answered with a body.
std::set<long> ConnectionsFor(const std::vector<ServedRequest>& requests, const std::string& path);

// One request as the fault server logged it.
struct FaultRequest {
  long connection = 0;  // the server's number for the connection that carried it
  long sequence = 0;    // 1 for a connection's first request, 2 for the next, ...
  std::string method;
  std::string path;
  std::string range;      // the Range header's value, or "-"
  std::int64_t sent = 0;  // the bytes the server wrote for its answer
  std::int64_t body = 0;  // those of them after the answer's head
};
// Unique to this run of the test program: a path that carries it in its
// query tells this run's requests from those of earlier runs in the log.
const std::string& RunMark();
// The requests the fault server has logged so far whose path holds `tag`, in order.
std::vector<FaultRequest> FaultRequests(const std::string& tag);

// The fault server's deterministic body bytes [offset, offset + n).
std::string Pattern(std::int64_t offset, size_t n);

// A loopback port bound by us and never listened on, for as long as this
// lives: connections to it are refused, and no other program can take it
// meanwhile.
class ClosedPort {
 public:
  ClosedPort();
  int port() const { return port_; }

 private:
  net::Socket socket_;
  int port_ = 0;
};

// A listener on the IPv6 loopback [::1], on a free port, that only counts:
// whether any client has connected to it so far.
class Ipv6Listener {
 public:
  Ipv6Listener();
  int port() const { return port_; }
  bool Connected() const;

 private:
  net::Socket listener_;
  int port_ = 0;
};

// A loopback port whose listener never accepts and whose queue is already
// full: Linux (under Wine) then drops new connection requests unanswered, as
// a firewall that swallows packets would.
class UnansweringPort {
 public:
  UnansweringPort();
  int port() const { return port_; }

 private:
  net::Socket listener_;
  net::Socket queued_;
  int port_ = 0;
};

}  // namespace itest
