/*
 * A detached wait is turned into work on the main thread: destroy_login_window_later counts a
 * pending destruction and starts a thread, the thread pauses, and a task posted to the main thread
 * compares windows and destroys. One shared LoginDestroyDelay, kept in the app's states, carries
 * the threads and the pending count, which every exit path lowers again so that wait_idle can
 * reach zero.
 */
#include "main/window/delayed_login_destroy.hpp"

#include "log/log.hpp"

namespace varnik::shell {
namespace {

// On the main thread once the pause is over.
void destroy_if_same(platform::App& app, const std::weak_ptr<platform::Window>& target) {
  const std::shared_ptr<platform::Window> login = app.get_window("login");
  const std::shared_ptr<platform::Window> started_for = target.lock();
  // An expired target locks to null, so it never equals a live login window and a newer one
  // survives.
  if (!login || login != started_for) return;
  log::info(log::kShell, "延迟销毁登录窗口");
  (void)login->destroy();
  log::info(log::kShell, "登录窗口已销毁");
}

}  // namespace

LoginDestroyDelay::LoginDestroyDelay(Pause pause) : pause_(std::move(pause)) {}

bool LoginDestroyDelay::default_pause(const std::stop_token& stop) {
  return runtime::sleep_unless_stopped(stop, std::chrono::milliseconds(500));
}

void LoginDestroyDelay::stop_at_shutdown(platform::App& app) {
  // The exchange lets only the first call register a hook, though login_destroy_delay calls this
  // each time.
  if (stop_hooked_.exchange(true)) return;
  // A weak pointer keeps the hook from prolonging the delay's life.
  app.on_shutdown([weak = weak_from_this()] {
    if (const auto delay = weak.lock()) delay->threads().stop();
  });
}

void LoginDestroyDelay::started() {
  const std::scoped_lock lock(mutex_);
  ++pending_;
}

void LoginDestroyDelay::finished() {
  {
    const std::scoped_lock lock(mutex_);
    --pending_;
  }
  changed_.notify_all();
}

bool LoginDestroyDelay::wait_idle(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate is tested before waiting and after each wake-up, so an idle delay returns true
  // at once.
  return changed_.wait_for(lock, timeout, [&] { return pending_ == 0; });
}

std::shared_ptr<LoginDestroyDelay> login_destroy_delay(platform::App& app) {
  std::shared_ptr<LoginDestroyDelay> delay = app.states().get<LoginDestroyDelay>(kLoginDestroyKey);
  if (!delay) {
    (void)app.states().manage(kLoginDestroyKey, std::make_shared<LoginDestroyDelay>());
    delay = app.states().get<LoginDestroyDelay>(kLoginDestroyKey);
  }
  delay->stop_at_shutdown(app);
  return delay;
}

void destroy_login_window_later(platform::App& app, std::weak_ptr<platform::Window> login) {
  const std::shared_ptr<LoginDestroyDelay> delay = login_destroy_delay(app);
  // Counted before the thread exists; otherwise wait_idle could see zero while a destruction is on
  // its way.
  delay->started();
  // The thread holds the delay by plain reference: the delay joins its threads before it goes.
  LoginDestroyDelay& owner = *delay;
  Status started = owner.threads().start([&app, &owner, login](std::stop_token stop) {
    if (!owner.pause(stop)) {
      owner.finished();  // the app shuts down: nothing more is done
      return;
    }
    // The posted task can outlast the thread, so it holds a shared pointer for the final
    // finished().
    app.post_main([&app, keep = owner.shared_from_this(), login] {
      destroy_if_same(app, login);
      keep->finished();
    });
  });
  if (!started) {
    delay->finished();
    log::error(log::kShell, "延迟销毁登录窗口的线程无法启动: " + started.error());
  }
}

}  // namespace varnik::shell
