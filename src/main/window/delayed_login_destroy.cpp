#include "main/window/delayed_login_destroy.hpp"

#include <system_error>
#include <thread>

#include "log/log.hpp"

namespace varnik::shell {
namespace {

// On the main thread once the pause is over.
void destroy_if_same(platform::App& app, const std::weak_ptr<platform::Window>& target) {
  const std::shared_ptr<platform::Window> login = app.get_window("login");
  const std::shared_ptr<platform::Window> started_for = target.lock();
  if (!login || login != started_for) return;
  log::info(log::kShell, "延迟销毁登录窗口");
  (void)login->destroy();
  log::info(log::kShell, "登录窗口已销毁");
}

}  // namespace

LoginDestroyDelay::LoginDestroyDelay(std::function<void()> pause) : pause_(std::move(pause)) {}

void LoginDestroyDelay::default_pause() {
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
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
  return changed_.wait_for(lock, timeout, [&] { return pending_ == 0; });
}

std::shared_ptr<LoginDestroyDelay> login_destroy_delay(platform::App& app) {
  if (auto delay = app.states().get<LoginDestroyDelay>(kLoginDestroyKey)) return delay;
  (void)app.states().manage(kLoginDestroyKey, std::make_shared<LoginDestroyDelay>());
  return app.states().get<LoginDestroyDelay>(kLoginDestroyKey);
}

void destroy_login_window_later(platform::App& app, std::weak_ptr<platform::Window> login) {
  const std::shared_ptr<LoginDestroyDelay> delay = login_destroy_delay(app);
  delay->started();
  try {
    std::thread([&app, delay, login = std::move(login)] {
      delay->pause();
      app.post_main([&app, delay, login] {
        destroy_if_same(app, login);
        delay->finished();
      });
    }).detach();
  } catch (const std::system_error& e) {
    delay->finished();
    log::error(log::kShell, std::string("延迟销毁登录窗口的线程无法启动: ") + e.what());
  }
}

}  // namespace varnik::shell
