#include "platform/gtk/gtk_app.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "log/log.hpp"
#include "platform/gtk/gtk_application.hpp"
#include "platform/plugins/single_instance.hpp"
#include "platform/web_storage_move.hpp"

namespace varnik::platform::gtk {
namespace {

constexpr std::string_view kAutomationSwitch = "--automation";

std::string working_folder() {
  std::error_code error;
  const std::filesystem::path cwd = std::filesystem::current_path(error);
  return error ? std::string() : cwd.string();
}

// Lets the single-instance plug-in claim the instance: none when this launch is the instance,
// else the code it ends with. A launch handed over to the running instance ends with 0; one
// whose hand-over the running instance did not take (it hangs or is stopped) reports that and
// ends with 1, as it must not run beside that instance on the same data folder. When the
// check itself cannot be made (no lock can be taken at all), the launch goes on as the instance
// rather than not start. The instance's lock goes to `lock`, held until the app is gone.
std::optional<int> claim_instance(AppParts& parts, const Config& config,
                                  const std::optional<std::filesystem::path>& data_dir,
                                  const std::vector<std::string>& args, UniqueFd& lock) {
  for (const auto& plugin : parts.plugins) {
    auto* single = dynamic_cast<SingleInstancePlugin*>(plugin.get());
    if (single == nullptr || !data_dir) continue;
    Result<std::filesystem::path> runtime_dir = instance_runtime_dir(config.identifier);
    if (!runtime_dir) {
      log::error(log::kShell, "单实例检查失败", {{"error", runtime_dir.error()}});
      return std::nullopt;
    }
    Result<InstanceRole> role =
        single->claim(*runtime_dir, config.identifier, *data_dir, args, working_folder());
    if (!role) {
      log::error(log::kShell, "单实例检查失败", {{"error", role.error()}});
      return std::nullopt;
    }
    switch (*role) {
      case InstanceRole::kFirst:
        lock = single->take_lock();
        return std::nullopt;
      case InstanceRole::kHandedOver:
        return 0;
      case InstanceRole::kUnanswered:
        log::error(log::kShell, "已有实例未响应，交接失败，本次启动退出",
                   {{"error", single->unanswered_reason()}});
        return 1;
    }
  }
  return std::nullopt;
}

// SIGINT and SIGTERM end the application the way the tray's quit does: the main loop ends, the
// commands still in flight are dropped and the store closes as the app goes. The handlers stay
// for the whole shut-down, where a late signal (a second Ctrl-C, or the one a run script
// forwards) is swallowed instead of cutting it short.
class QuitSignals {
 public:
  QuitSignals()
      : sources_{g_unix_signal_add(SIGINT, on_signal, this),
                 g_unix_signal_add(SIGTERM, on_signal, this)} {}
  ~QuitSignals() {
    for (const guint source : sources_) g_source_remove(source);
  }
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  // The app a signal ends; none once the main loop is over.
  void attach(App* app) { app_ = app; }

 private:
  static gboolean on_signal(gpointer data) {
    auto* self = static_cast<QuitSignals*>(data);
    if (self->app_ != nullptr) {
      log::info(log::kShell, "收到退出信号，退出应用");
      self->app_->exit(0);
    }
    return G_SOURCE_CONTINUE;
  }

  App* app_ = nullptr;
  std::array<guint, 2> sources_;
};

}  // namespace

Result<int> run(AppParts parts, Config config, runtime::Runtime& runtime, int argc, char** argv) {
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  const bool automation = std::find(args.begin(), args.end(), kAutomationSwitch) != args.end();

  Result<std::filesystem::path> data_dir_result = default_app_data_dir(config.identifier);
  std::optional<std::filesystem::path> data_dir;
  if (data_dir_result) data_dir = *data_dir_result;

  // The instance stays this launch's until the app, its store and its gateway are gone: a
  // launch during a slow shut-down is turned away as soon as the program starts to end, waits for
  // the lock, then becomes the instance on a data folder no one else uses.
  UniqueFd instance_lock;
  if (const std::optional<int> code =
          claim_instance(parts, config, data_dir, args, instance_lock)) {
    return *code;
  }

  if (!gtk_init_check(&argc, &argv)) return fail("cannot open the display");

  QuitSignals quit_signals;
  std::optional<WebStorageDirs> web_storage;
  if (data_dir) {
    Result<WebStorageDirs> dirs = default_web_storage_dirs(config.identifier);
    if (dirs) {
      // Only the instance that holds the data folder gets here, before any web view exists;
      // the web views get the place their data is in after the move.
      web_storage = move_old_web_storage(*data_dir, *dirs);
    }
  }
  auto app =
      std::make_unique<GtkApp>(std::move(config), runtime, automation, data_dir, web_storage);
  quit_signals.attach(app.get());
  Status started = app->start(std::move(parts));
  int code = 1;
  if (started) code = app->run_loop();
  quit_signals.attach(nullptr);
  // Nothing may reach the app from the runtime once it is gone: the commands still in flight
  // are destroyed here, their pages' calls answered while the app stands.
  runtime.shutdown();
  app.reset();
  if (!started) return started.take_error();
  return code;
}

}  // namespace varnik::platform::gtk
