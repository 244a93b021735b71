#pragma once

// Plain threads that must not outlive what they use (the tray's flashing, the delayed
// login-window destroy). Each body gets a stop token; `stop()` asks every running thread to
// end and joins it, and nothing starts afterwards. A thread that has ended is joined at the
// next start, so a long session keeps no finished threads around.
//
// A body waits only in ways that a stop interrupts (sleep_unless_stopped, a
// condition_variable_any with the token), so `stop()` returns promptly.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "runtime/result.hpp"

namespace varnik::runtime {

class PlainThreads {
 public:
  PlainThreads() = default;
  ~PlainThreads() { stop(); }
  PlainThreads(const PlainThreads&) = delete;
  PlainThreads& operator=(const PlainThreads&) = delete;

  // Starts a thread running `body`; fails with the system's text, or after stop().
  Status start(std::function<void(std::stop_token)> body);
  // Asks every thread to stop and joins them all. Idempotent; never from one of the threads.
  void stop();
  bool stopped() const;

 private:
  struct Entry {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> threads_;
  bool stopped_ = false;
};

// Sleeps `duration` unless a stop is requested first; true when the whole time passed.
bool sleep_unless_stopped(const std::stop_token& stop, std::chrono::milliseconds duration);

}  // namespace varnik::runtime
