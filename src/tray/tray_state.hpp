#pragma once

// The tray's flashing state: one record per application, shared by the flashing switch on the
// main thread and the flashing thread. Every episode of flashing has a generation; a thread
// flashes only while its generation is the current one, so that a quick off/on never leaves an
// old thread toggling beside the new one. The state owns its flashing threads: at the app's
// shut-down they are stopped and joined, so none outlives the app.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "platform/app.hpp"
#include "runtime/plain_threads.hpp"
#include "runtime/result.hpp"

namespace varnik::tray {

class TrayState : public std::enable_shared_from_this<TrayState> {
 public:
  using ThreadBody = std::function<void(std::stop_token)>;
  // Starts a plain thread running `body` among `threads`.
  using ThreadStarter = std::function<Status(runtime::PlainThreads& threads, ThreadBody body)>;

  // `period` is the time between two icon changes; none means a hand-driven clock that moves
  // only on `tick()`.
  explicit TrayState(std::optional<std::chrono::milliseconds> period = std::chrono::seconds(1),
                     ThreadStarter start_thread = owned_thread);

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
  // A stop of the thread ends the wait too (false).
  bool wait_period(std::uint64_t generation, std::uint64_t& periods, const std::stop_token& stop);
  // The hand-driven clock moves on by one period.
  void tick();

  // Posts `change` to the main thread and waits until it has run; false when the thread is
  // stopped first (the change may then still run, or never).
  bool run_on_main(platform::App& app, std::function<void()> change, const std::stop_token& stop);

  Status start_thread(ThreadBody body) { return start_thread_(flashing_threads_, std::move(body)); }
  // Ends the episode and stops and joins every flashing thread; nothing flashes afterwards.
  void stop();
  // Makes the app's shut-down call stop() (once per state).
  void stop_at_shutdown(platform::App& app);
  // Book-keeping of running flashing threads.
  void thread_started();
  void thread_ended();
  std::size_t running_threads() const;
  // Waits until no flashing thread runs; false on time-out.
  bool wait_no_threads(std::chrono::milliseconds timeout) const;

  static Status owned_thread(runtime::PlainThreads& threads, ThreadBody body);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable_any changed_;
  std::uint64_t generation_ = 0;
  std::uint64_t ticks_ = 0;
  std::uint64_t episode_start_ticks_ = 0;
  std::size_t threads_ = 0;
  std::optional<std::chrono::milliseconds> period_;
  ThreadStarter start_thread_;
  std::atomic<bool> stop_hooked_{false};
  runtime::PlainThreads flashing_threads_;  // last: joined before the members above go
};

// The key the tray state is registered under.
inline constexpr const char* kTrayStateKey = "tray";

// The application's tray state, registered on first use.
std::shared_ptr<TrayState> tray_state(platform::App& app);

}  // namespace varnik::tray
