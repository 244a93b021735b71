#pragma once

// The tray's flashing state: one record per application, shared by the flashing switch on the
// main thread and the flashing thread. Every episode of flashing has a generation; a thread
// flashes only while its generation is the current one, so that a quick off/on never leaves an
// old thread toggling beside the new one.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/app.hpp"
#include "runtime/result.hpp"

namespace varnik::tray {

class TrayState {
 public:
  // Starts a plain thread running `body`, detached.
  using ThreadStarter = std::function<Status(std::function<void()> body)>;

  // `period` is the time between two icon changes; none means a hand-driven clock that moves
  // only on `tick()`.
  explicit TrayState(std::optional<std::chrono::milliseconds> period = std::chrono::seconds(1),
                     ThreadStarter start_thread = detached_thread);

  // The icon is to flash.
  std::atomic<bool> flashing{false};
  // The normal icon is the one currently set (the flashing phase).
  std::atomic<bool> icon_shown{true};

  // A new episode; its generation.
  std::uint64_t begin_episode();
  // Ends the current episode and wakes its thread.
  void end_episode();
  bool is_current(std::uint64_t generation) const;

  // The flashing thread's pause between two icon changes: false when its episode ended
  // meanwhile. `periods` counts the pauses the thread has had so far in its episode (a tick of
  // the hand-driven clock given before the thread waits is not lost).
  bool wait_period(std::uint64_t generation, std::uint64_t& periods);
  // The hand-driven clock moves on by one period.
  void tick();

  Status start_thread(std::function<void()> body) const { return start_thread_(std::move(body)); }
  // Book-keeping of running flashing threads.
  void thread_started();
  void thread_ended();
  std::size_t running_threads() const;
  // Waits until no flashing thread runs; false on time-out.
  bool wait_no_threads(std::chrono::milliseconds timeout) const;

  static Status detached_thread(std::function<void()> body);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::uint64_t generation_ = 0;
  std::uint64_t ticks_ = 0;
  std::uint64_t episode_start_ticks_ = 0;
  std::size_t threads_ = 0;
  std::optional<std::chrono::milliseconds> period_;
  ThreadStarter start_thread_;
};

// The key the tray state is registered under.
inline constexpr const char* kTrayStateKey = "tray";

// The application's tray state, registered on first use.
std::shared_ptr<TrayState> tray_state(platform::App& app);

}  // namespace varnik::tray
