/*
 * Serves the page's update calls by running each as a coroutine on the application's executor.
 * start builds the shared state from the options and the application's settings, and call hands a
 * reference to it, together with the reply, to a check or an install. A check stores the offer it
 * finds, and an install takes that offer or runs a check itself when none is stored.
 */
#include "platform/plugins/updater_plugin.hpp"

#include <exception>
#include <mutex>

#include "log/log.hpp"
#include "platform/app.hpp"
#include "platform/plugins/updater.hpp"

namespace varnik::platform {

// What the running calls share with the plug-in; kept alive by them.
struct UpdaterPlugin::Shared {
  explicit Shared(Updater u) : updater(std::move(u)) {}
  // Const and used without the lock; the mutex guards only the offer.
  const Updater updater;
  std::mutex mutex;
  // Empty before the first successful check, and again after a check that finds no update.
  std::optional<UpdateOffer> offer;  // the last check's answer
};

namespace {

using Shared = UpdaterPlugin::Shared;

// The pointer is taken by value so that the coroutine's frame keeps the state alive while
// suspended.
asio::awaitable<Result<std::optional<UpdateOffer>>> check_and_keep(std::shared_ptr<Shared> shared) {
  Result<std::optional<UpdateOffer>> found = co_await shared->updater.check();
  // A failed check leaves the earlier offer in place, whereas a successful one replaces it, even
  // with none. The lock is taken after the await, so it is not held across a suspension.
  if (found) {
    const std::scoped_lock lock(shared->mutex);
    shared->offer = *found;
  }
  co_return found;
}

asio::awaitable<void> run_check(std::shared_ptr<Shared> shared, Reply reply) {
  Result<std::optional<UpdateOffer>> found = co_await check_and_keep(shared);
  if (!found) {
    log::error(log::kShell, "检查更新失败", {{"reason", found.error()}});
    reply.reject(found.error());
  } else if (!*found) {
    reply.resolve(nullptr);
  } else {
    log::info(log::kShell, "发现新版本", {{"version", (*found)->version}});
    reply.resolve((*found)->to_page());
  }
}

asio::awaitable<void> run_install(std::shared_ptr<Shared> shared, Reply reply) {
  std::optional<UpdateOffer> offer;
  {
    // Copies the offer in a scope of its own, so the mutex is released before anything is awaited.
    // A check that finishes during the download changes the stored offer, not this copy.
    const std::scoped_lock lock(shared->mutex);
    offer = shared->offer;
  }
  if (!offer) {
    Result<std::optional<UpdateOffer>> found = co_await check_and_keep(shared);
    if (!found) {
      reply.reject(found.error());
      co_return;
    }
    offer = *found;
  }
  if (!offer) {
    reply.reject("no update available");
    co_return;
  }
  // Kept for the log lines, because the offer is moved away on the next line.
  const std::string version = offer->version;
  Status installed = co_await shared->updater.download_and_install(std::move(*offer));
  if (!installed) {
    log::error(log::kShell, "更新安装失败", {{"version", version}, {"reason", installed.error()}});
    reply.reject(installed.error());
    co_return;
  }
  log::info(log::kShell, "更新已安装", {{"version", version}});
  reply.resolve(nullptr);
}

void spawn(App& app, asio::awaitable<void> work) {
  // An exception that leaves the coroutine arrives here as a pointer, and rethrowing it is how its
  // message is reached.
  asio::co_spawn(app.runtime().executor(), std::move(work), [](std::exception_ptr error) {
    if (!error) return;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      log::error(log::kShell, "更新任务异常结束", {{"reason", e.what()}});
    } catch (...) {
      log::error(log::kShell, "更新任务异常结束");
    }
  });
}

}  // namespace

UpdaterPlugin::UpdaterPlugin() = default;
UpdaterPlugin::UpdaterPlugin(UpdaterPluginOptions options) : options_(std::move(options)) {}
UpdaterPlugin::~UpdaterPlugin() = default;

Status UpdaterPlugin::start(App& app) {
  std::shared_ptr<UpdateHttp> http = options_.http ? options_.http : make_net_update_http();
  std::shared_ptr<UpdateInstaller> installer =
      options_.installer ? options_.installer : make_running_executable_installer();
  // Starting again replaces this pointer only; calls still running hold the earlier state until
  // they end.
  shared_ = std::make_shared<Shared>(
      Updater(options_.config.value_or(app.config().updater),
              options_.current_version.value_or(app.config().version),
              options_.target.value_or(update_target()), std::move(http), std::move(installer)));
  return ok();
}

void UpdaterPlugin::call(App& app, std::string_view operation, const nlohmann::json& args,
                         std::string_view window_label, Reply reply) {
  // The state exists only after start, so an earlier call is refused here.
  if (!shared_) {
    reply.reject("updater not started");
    return;
  }
  if (operation == "check") {
    spawn(app, run_check(shared_, std::move(reply)));
  } else if (operation == "download_and_install") {
    spawn(app, run_install(shared_, std::move(reply)));
  } else {
    Plugin::call(app, operation, args, window_label, std::move(reply));
  }
}

}  // namespace varnik::platform
