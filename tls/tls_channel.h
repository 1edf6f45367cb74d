// TLS over a connected socket with the system's SChannel (SSPI), so that the
// updater carries no TLS library of its own. secur32.dll is loaded from the
// system folder the first time a channel is made: a run that only speaks
// plain HTTP never loads it.
#pragma once

#include <winsock2.h>

#include <memory>
#include <string>

namespace net {

class TlsChannel {
 public:
  // Runs the handshake on `s` (TLS 1.2, or 1.3 where the system has it) with
  // `host` as the server name, then checks the server's certificate with the
  // system's chain engine. Every receive is bounded by the socket's own
  // receive time-out. Throws win::Error: a socket failure with the system's
  // text, a refused certificate with the host and the reason.
  TlsChannel(SOCKET s, const std::string& host);
  ~TlsChannel();
  TlsChannel(const TlsChannel&) = delete;
  TlsChannel& operator=(const TlsChannel&) = delete;

  // As send and recv: 0 or the Winsock error code. A receive gives 0 bytes
  // once the server has ended the session or the connection. A record that
  // does not decrypt throws win::Error.
  int Send(const std::string& bytes);
  int Receive(char* buffer, size_t size, size_t* received);
  // Whether bytes from the server wait here that no receive has handed
  // over yet, or the server has ended the session.
  bool HoldsInput() const;

  // Whether the server ended the session with TLS's closing alert. An end
  // without it (the connection closed beneath the session) may be an
  // attacker's cut, so it cannot mark the end of a body.
  bool EndedByAlert() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace net
