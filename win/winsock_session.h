// Winsock for the whole process, and the owner of one socket.
#pragma once

#include <winsock2.h>

#include "win/handles.h"

namespace net {

struct SocketTraits {
  using Type = SOCKET;
  static Type Invalid() { return INVALID_SOCKET; }
  static void Close(Type s) { ::closesocket(s); }
};
using Socket = win::Unique<SocketTraits>;

// Starts Winsock on first use (once per process, released at exit). Any
// thread. Throws win::Error with the system's text if Winsock cannot start.
void EnsureWinsock();

// Sends all `size` bytes on `s`; returns 0 or the Winsock error code.
int SendBytes(SOCKET s, const char* data, size_t size);

// Throws win::Error with the system's text for a Winsock error code.
[[noreturn]] void ThrowSocketError(int code);

}  // namespace net
