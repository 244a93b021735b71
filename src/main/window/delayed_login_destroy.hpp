#pragma once

// After the switch to the main window, the login window it replaced is destroyed a moment
// later (500 ms) from a plain thread. Only that window goes: a login window built in the
// meantime (a quick sign-out) stays.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/app.hpp"

namespace varnik::shell {

class LoginDestroyDelay {
 public:
  // `pause` is what the thread waits before it acts: 500 ms unless a test drives it.
  explicit LoginDestroyDelay(std::function<void()> pause = default_pause);

  void pause() const { pause_(); }

  // Book-keeping of pending destructions (started, not yet acted on).
  void started();
  void finished();
  // Waits until none is pending; false on time-out.
  bool wait_idle(std::chrono::milliseconds timeout) const;

  static void default_pause();

 private:
  std::function<void()> pause_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::size_t pending_ = 0;
};

inline constexpr const char* kLoginDestroyKey = "login_destroy";

// The application's delay, registered on first use.
std::shared_ptr<LoginDestroyDelay> login_destroy_delay(platform::App& app);

// Starts the thread that destroys `login` (the login window of this moment, or none) after the
// pause, if it is still the window labelled `login` then. Main thread.
void destroy_login_window_later(platform::App& app, std::weak_ptr<platform::Window> login);

}  // namespace varnik::shell
