// Automatic proxy detection (WPAD) under a deadline of our own: on a network
// without it the system's detection can take far longer than a player will
// wait, and it is asked before the first request of every start. Pure: no
// Windows headers; the detection itself is handed in.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace net {

class ProxyDetection {
 public:
  // Finds the address of the network's automatic configuration script, or
  // none. It blocks, and runs on a thread of its own.
  using Detector = std::function<std::optional<std::wstring>()>;

  // How long the first request waits for detection.
  static constexpr std::uint32_t kDeadlineMs = 3000;

  explicit ProxyDetection(Detector detector, std::uint32_t deadlineMs = kDeadlineMs)
      : detector_(std::move(detector)), deadline_(deadlineMs) {}
  ProxyDetection(const ProxyDetection&) = delete;
  ProxyDetection& operator=(const ProxyDetection&) = delete;

  // What detection found. The first call starts it and waits for it up to
  // the deadline; one not over by then has found nothing, even if it ends
  // later. Every later call gives that first outcome at once, so a process
  // never waits twice nor changes its way halfway. Any thread; a call made
  // while the first waits waits with it.
  std::optional<std::wstring> ScriptUrl();

 private:
  Detector detector_;
  std::chrono::milliseconds deadline_;
  std::mutex mutex_;
  bool decided_ = false;
  std::optional<std::wstring> found_;
};

}  // namespace net
