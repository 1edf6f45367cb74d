#include "win/winsock_session.h"

#include "win/error.h"

namespace net {
namespace {

class WinsockSession {
 public:
  WinsockSession() {
    WSADATA data;
    error_ = ::WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~WinsockSession() {
    if (error_ == 0) ::WSACleanup();
  }
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;
  int error() const { return error_; }

 private:
  int error_;
};

}  // namespace

void EnsureWinsock() {
  // A function-local static starts exactly once, even when threads race here.
  static WinsockSession session;
  if (session.error() != 0) ThrowSocketError(session.error());
}

int SendBytes(SOCKET s, const char* data, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    int n = ::send(s, data + sent, static_cast<int>(size - sent), 0);
    if (n == SOCKET_ERROR) return ::WSAGetLastError();
    sent += static_cast<size_t>(n);
  }
  return 0;
}

void ThrowSocketError(int code) {
  throw win::Error(win::SystemErrorText(static_cast<DWORD>(code)));
}

}  // namespace net
