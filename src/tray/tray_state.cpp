#include "tray/tray_state.hpp"

#include <system_error>
#include <thread>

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

bool TrayState::wait_period(std::uint64_t generation, std::uint64_t& periods) {
  std::unique_lock lock(mutex_);
  const auto ended = [&] { return generation_ != generation; };
  if (period_) {
    changed_.wait_for(lock, *period_, ended);
  } else {
    changed_.wait(lock, [&] { return ended() || ticks_ - episode_start_ticks_ > periods; });
  }
  ++periods;
  return !ended();
}

void TrayState::tick() {
  {
    const std::scoped_lock lock(mutex_);
    ++ticks_;
  }
  changed_.notify_all();
}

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

Status TrayState::detached_thread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
  return ok();
}

std::shared_ptr<TrayState> tray_state(platform::App& app) {
  if (auto state = app.states().get<TrayState>(kTrayStateKey)) return state;
  // Only one registration wins; everyone then takes that one.
  (void)app.states().manage(kTrayStateKey, std::make_shared<TrayState>());
  return app.states().get<TrayState>(kTrayStateKey);
}

}  // namespace varnik::tray
