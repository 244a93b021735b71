/*
 * Coordinates flashing threads with the main thread through counters under one mutex and one
 * condition variable. Starting or ending an episode raises the generation, so a thread holding an
 * older number finds itself out of date and leaves. In between, such a thread alternates
 * run_on_main, which waits for the icon change, with wait_period, which paces it.
 */
#include "tray/tray_state.hpp"

namespace varnik::tray {

TrayState::TrayState(std::optional<std::chrono::milliseconds> period, ThreadStarter start_thread)
    : period_(period), start_thread_(std::move(start_thread)) {}

std::uint64_t TrayState::begin_episode() {
  const std::scoped_lock lock(mutex_);
  ++generation_;
  episode_start_ticks_ = ticks_;
  changed_.notify_all();
  return generation_;
}

void TrayState::end_episode() {
  {
    const std::scoped_lock lock(mutex_);
    ++generation_;
  }
  changed_.notify_all();
}

bool TrayState::is_current(std::uint64_t generation) const {
  const std::scoped_lock lock(mutex_);
  return generation_ == generation;
}

bool TrayState::wait_period(std::uint64_t generation, std::uint64_t& periods,
                            const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  const auto ended = [&] { return generation_ != generation; };
  if (period_) {
    changed_.wait_for(lock, stop, *period_, ended);
  } else {
    // Without a period, ticks set the pace: if the episode began at tick 5, periods 0 waits for
    // tick 6 and periods 1 for tick 7.
    changed_.wait(lock, stop, [&] { return ended() || ticks_ - episode_start_ticks_ > periods; });
  }
  ++periods;
  return !ended() && !stop.stop_requested();
}

bool TrayState::run_on_main(platform::App& app, std::function<void()> change,
                            const std::stop_token& stop) {
  // Shared, because a stop can end the wait below before the change has run.
  auto done = std::make_shared<bool>(false);
  app.post_main([self = shared_from_this(), change = std::move(change), done] {
    change();
    {
      // Set under the mutex, so the waiter cannot miss it between its check and its sleep.
      const std::scoped_lock lock(self->mutex_);
      *done = true;
    }
    self->changed_.notify_all();
  });
  std::unique_lock lock(mutex_);
  return changed_.wait(lock, stop, [&] { return *done; });
}

void TrayState::stop() {
  end_episode();
  flashing_threads_.stop();
}

void TrayState::stop_at_shutdown(platform::App& app) {
  if (stop_hooked_.exchange(true)) return;
  // A weak pointer keeps the hook from extending the state's life.
  app.on_shutdown([weak = weak_from_this()] {
    if (const auto state = weak.lock()) state->stop();
  });
}

void TrayState::tick() {
  {
    const std::scoped_lock lock(mutex_);
    ++ticks_;
  }
  changed_.notify_all();
}

// Counted before the thread launches, so wait_no_threads cannot see zero while one is starting.
void TrayState::thread_started() {
  const std::scoped_lock lock(mutex_);
  ++threads_;
}

void TrayState::thread_ended() {
  {
    const std::scoped_lock lock(mutex_);
    --threads_;
  }
  changed_.notify_all();
}

std::size_t TrayState::running_threads() const {
  const std::scoped_lock lock(mutex_);
  return threads_;
}

bool TrayState::wait_no_threads(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return threads_ == 0; });
}

Status TrayState::owned_thread(runtime::PlainThreads& threads, ThreadBody body) {
  return threads.start(std::move(body));
}

std::shared_ptr<TrayState> tray_state(platform::App& app) {
  std::shared_ptr<TrayState> state = app.states().get<TrayState>(kTrayStateKey);
  if (!state) {
    // Only one registration wins; everyone then takes that one.
    (void)app.states().manage(kTrayStateKey, std::make_shared<TrayState>());
    state = app.states().get<TrayState>(kTrayStateKey);
  }
  // Repeated on each call, but stop_hooked_ lets only the first register the hook.
  state->stop_at_shutdown(app);
  return state;
}

}  // namespace varnik::tray
