// A resource made on first use and kept for the process, where a failed
// attempt is not kept: the next use tries again. Pure; safe from any thread.
#pragma once

#include <mutex>
#include <utility>

namespace net {

// Resource: movable, false when empty, with get() for its raw value (an RAII
// handle, for one). Once kept it is never replaced, so a raw value handed out
// stays valid while this object lives.
template <class Resource>
class KeptOnSuccess {
 public:
  // The kept resource's raw value; if none is kept yet, first `acquire()`
  // (returning a Resource) is called, and its result is kept unless empty.
  template <class Acquire>
  auto Get(Acquire&& acquire) -> decltype(std::declval<const Resource&>().get()) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!resource_) resource_ = std::forward<Acquire>(acquire)();
    return resource_.get();
  }

 private:
  std::mutex mutex_;
  Resource resource_;
};

}  // namespace net
