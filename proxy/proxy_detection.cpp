#include "proxy/proxy_detection.h"

#include <condition_variable>
#include <memory>
#include <system_error>
#include <thread>

namespace net {
namespace {

// Shared with the detecting thread, which may outlive the wait (and the
// ProxyDetection) when detection misses the deadline.
struct Search {
  std::mutex mutex;
  std::condition_variable over;
  bool done = false;
  std::optional<std::wstring> found;
};

}  // namespace

std::optional<std::wstring> ProxyDetection::ScriptUrl() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (decided_) return found_;
  decided_ = true;
  auto search = std::make_shared<Search>();
  try {
    std::thread([search, detect = detector_] {
      std::optional<std::wstring> found;
      // Nothing may leave a thread's start; a detection that throws found nothing.
      try {
        found = detect();
      } catch (...) {
      }
      std::lock_guard<std::mutex> done(search->mutex);
      search->found = std::move(found);
      search->done = true;
      search->over.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return found_;  // no thread to detect on: nothing found
  }
  std::unique_lock<std::mutex> wait(search->mutex);
  if (search->over.wait_for(wait, deadline_, [&] { return search->done; })) found_ = search->found;
  return found_;
}

}  // namespace net
