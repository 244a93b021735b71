/*
 * Holds the running application's plugins, command handler and shutdown hooks, and works out its
 * per-user folders from the environment. start_parts fills the App before plugins, commands or
 * hooks can be used, dispatch then passes commands to the handler, and release_plugins ends it by
 * dropping the plugins and running the hooks. The folder functions stand apart and need just an
 * identifier.
 */
#include "platform/app.hpp"

#include <cstdlib>
#include <string>

namespace varnik::platform {

App::App(Config config, runtime::Runtime& runtime)
    : config_(std::move(config)), runtime_(runtime) {}

// Runs no shutdown hooks; that happens in release_plugins.
App::~App() = default;

Result<std::filesystem::path> App::app_data_dir() const {
  return default_app_data_dir(config_.identifier);
}

Plugin* App::plugin(std::string_view name) const {
  for (const auto& plugin : plugins_) {
    if (plugin->name() == name) return plugin.get();
  }
  return nullptr;
}

void App::dispatch(Invocation invocation) {
  // Set before the move below, which gives the reply away. Without a handler, the invocation ends
  // with this call and its reply is dropped.
  invocation.reply.set_drop_text(unknown_command_text(invocation.command));
  if (invoke_handler_) {
    // A handler that does not know the name returns false; the invocation it was given is
    // gone by then and its reply has rejected with the drop text set above.
    (void)invoke_handler_(*this, std::move(invocation));
  }
}

Status App::start_parts(AppParts parts) {
  plugins_ = std::move(parts.plugins);
  invoke_handler_ = std::move(parts.invoke_handler);
  // Plugins start in list order, after all of them are stored, so one can already find another
  // through plugin. The first failure skips the rest and setup; the plugins stay stored until
  // release_plugins.
  for (const auto& plugin : plugins_) {
    if (Status started = plugin->start(*this); !started) return started;
  }
  if (parts.setup) return parts.setup(*this);
  return ok();
}

void App::on_shutdown(std::function<void()> fn) {
  const std::scoped_lock lock(shutdown_mutex_);
  shutdown_hooks_.push_back(std::move(fn));
}

void App::program_ending() {
  for (const auto& plugin : plugins_) plugin->program_ending(*this);
}

void App::release_plugins() {
  plugins_.clear();
  std::vector<std::function<void()>> hooks;
  {
    const std::scoped_lock lock(shutdown_mutex_);
    // The hooks are taken out under the lock and run without it, so a hook may call on_shutdown
    // without a deadlock; what it adds is not run in this pass.
    hooks.swap(shutdown_hooks_);
  }
  for (auto hook = hooks.rbegin(); hook != hooks.rend(); ++hook) (*hook)();
}

namespace {

// $<variable> when it is an absolute path, else `fallback` under $HOME; `kind` names the folder
// in the error.
Result<std::filesystem::path> xdg_home(const char* kind, const char* variable,
                                       const char* fallback) {
  // An unset, empty or relative value is passed over: with XDG_DATA_HOME as "data" and HOME as
  // "/home/u", the data folder is "/home/u/.local/share".
  const char* home_of_kind = std::getenv(variable);
  if (home_of_kind != nullptr && home_of_kind[0] == '/') return std::filesystem::path(home_of_kind);
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::filesystem::path(home) / fallback;
  return fail(std::string("no ") + kind + " folder: neither " + variable +
              " nor HOME is an absolute path");
}

}  // namespace

Result<std::filesystem::path> default_app_data_dir(std::string_view identifier) {
  Result<std::filesystem::path> data_home = xdg_home("data", "XDG_DATA_HOME", ".local/share");
  if (!data_home) return data_home.take_error();
  // The identifier must be relative, since joining an absolute path would replace data_home.
  return *data_home / std::string(identifier);
}

Result<WebStorageDirs> default_web_storage_dirs(std::string_view identifier) {
  Result<std::filesystem::path> state_home = xdg_home("state", "XDG_STATE_HOME", ".local/state");
  if (!state_home) return state_home.take_error();
  Result<std::filesystem::path> cache_home = xdg_home("cache", "XDG_CACHE_HOME", ".cache");
  if (!cache_home) return cache_home.take_error();
  return WebStorageDirs{*state_home / std::string(identifier) / "webview",
                        *cache_home / std::string(identifier) / "webview"};
}

void Plugin::call(App& /*app*/, std::string_view operation, const nlohmann::json& /*args*/,
                  std::string_view /*window_label*/, Reply reply) {
  reply.reject(std::string(name()) + "." + std::string(operation) + " not supported");
}

}  // namespace varnik::platform
