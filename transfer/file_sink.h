// A body written straight from the connection into an open file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

#include "client/http_client.h"
#include "transfer/background_flush.h"
#include "win/error.h"

namespace net {

// A body that has run past the length it may have; `received` is what had
// come when it was stopped.
struct BodyPastLength {
  int64_t received;
};

// Writes at the file's current position, and never more than `limit` bytes:
// a body without end cannot fill the disk. `seen`, if set, is given every
// piece written. What it has written goes on to the disk in the background,
// in steps: the file must stay open while the sink lives.
class FileSink final : public BodySink {
 public:
  FileSink(HANDLE file, int64_t limit, std::function<void(const char*, size_t)> seen = nullptr)
      : file_(file), limit_(limit), seen_(std::move(seen)), flush_(file) {}
  void Write(const char* data, size_t size) override {
    const int64_t received = written_ + static_cast<int64_t>(size);
    if (received > limit_) throw BodyPastLength{received};
    written_ = received;
    if (seen_) seen_(data, size);
    while (size > 0) {
      DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
      DWORD written = 0;
      if (!::WriteFile(file_, data, chunk, &written, nullptr)) win::ThrowLastError();
      data += written;
      size -= written;
    }
    flush_.Written(written_);
  }
  int64_t written() const { return written_; }

 private:
  HANDLE file_;
  int64_t limit_;
  std::function<void(const char*, size_t)> seen_;
  int64_t written_ = 0;
  BackgroundFlush flush_;
};

}  // namespace net
