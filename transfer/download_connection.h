// The HTTP client that one download hands on to the next, so that files
// one after another go over one kept-alive connection: each then costs no
// connect, and its GET can go right behind its HEAD. Its downloads run one
// at a time, one worker thread after another.
#pragma once

#include <memory>

#include "client/http_client.h"

namespace net {

class DownloadConnection {
 public:
  // Made at the first use, with no time-out set: each download sets its own.
  HttpClient& Client() {
    if (!client_) client_ = MakeHttpClient();
    return *client_;
  }

 private:
  std::unique_ptr<HttpClient> client_;
};

}  // namespace net
