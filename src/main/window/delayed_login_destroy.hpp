#pragma once

// After the switch to the main window, the login window it replaced is destroyed a moment
// later (500 ms) from a plain thread. Only that window goes: a login window built in the
// meantime (a quick sign-out) stays. The delay owns its threads: at the app's shut-down a
// pending one is stopped and joined, so none outlives the app.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

#include "platform/app.hpp"
#include "runtime/plain_threads.hpp"

namespace varnik::shell {

class LoginDestroyDelay : public std::enable_shared_from_this<LoginDestroyDelay> {
 public:
  // What the thread waits before it acts: 500 ms unless a test drives it; false when stopped.
  using Pause = std::function<bool(const std::stop_token&)>;
  explicit LoginDestroyDelay(Pause pause = default_pause);

  bool pause(const std::stop_token& stop) const { return pause_(stop); }
  runtime::PlainThreads& threads() { return threads_; }
  // Makes the app's shut-down stop and join the pending threads (once per delay).
  void stop_at_shutdown(platform::App& app);

  // Book-keeping of pending destructions (started, not yet acted on).
  void started();
  void finished();
  // Waits until none is pending; false on time-out.
  bool wait_idle(std::chrono::milliseconds timeout) const;

  static bool default_pause(const std::stop_token& stop);

 private:
  Pause pause_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::size_t pending_ = 0;
  std::atomic<bool> stop_hooked_{false};
  runtime::PlainThreads threads_;  // last: joined before the members above go
};

inline constexpr const char* kLoginDestroyKey = "login_destroy";

// The application's delay, registered on first use.
std::shared_ptr<LoginDestroyDelay> login_destroy_delay(platform::App& app);

// Starts the thread that destroys `login` (the login window of this moment, or none) after the
// pause, if it is still the window labelled `login` then. Main thread.
void destroy_login_window_later(platform::App& app, std::weak_ptr<platform::Window> login);

}  // namespace varnik::shell
