#pragma once

// The application handle: configuration, shared states, windows by label, events, the
// main-thread hop, exit, the application data folder and the system services. One backend
// implements it for GTK + WebKitGTK, another in memory for tests.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/clipboard.hpp"
#include "platform/config.hpp"
#include "platform/dialog.hpp"
#include "platform/invocation.hpp"
#include "platform/notifier.hpp"
#include "platform/plugin.hpp"
#include "platform/process.hpp"
#include "platform/state_registry.hpp"
#include "platform/tray.hpp"
#include "platform/window.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"

namespace varnik::platform {

using SetupFn = std::function<Status(class App&)>;

// What the program hands the framework before it runs: plug-ins in registration order, the
// command dispatcher and the set-up step.
struct AppParts {
  std::vector<std::unique_ptr<Plugin>> plugins;
  InvokeHandler invoke_handler;
  SetupFn setup;
};

class Builder {
 public:
  Builder& plugin(std::unique_ptr<Plugin> plugin) {
    parts_.plugins.push_back(std::move(plugin));
    return *this;
  }
  Builder& invoke_handler(InvokeHandler handler) {
    parts_.invoke_handler = std::move(handler);
    return *this;
  }
  Builder& setup(SetupFn fn) {
    parts_.setup = std::move(fn);
    return *this;
  }
  AppParts take() && { return std::move(parts_); }

 private:
  AppParts parts_;
};

class App {
 public:
  App(Config config, runtime::Runtime& runtime);
  virtual ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const Config& config() const { return config_; }
  runtime::Runtime& runtime() { return runtime_; }
  StateRegistry& states() { return states_; }

  // --- main thread only ---
  // The window with this label, or null.
  virtual std::shared_ptr<Window> get_window(std::string_view label) = 0;
  // Builds a window and its web view on the application page of `config.url`.
  virtual Result<std::shared_ptr<Window>> build_window(const WindowConfig& config) = 0;
  virtual TrayHost& tray() = 0;
  virtual Clipboard& clipboard() = 0;
  virtual Dialogs& dialogs() = 0;

  // --- any thread ---
  // A named JSON event to the windows with this label / to every window; the payload's keys
  // go out in the order they were written.
  virtual Status emit_to(std::string_view label, std::string_view event,
                         const nlohmann::ordered_json& payload) = 0;
  virtual Status emit_all(std::string_view event, const nlohmann::ordered_json& payload) = 0;
  // Runs `fn` on the main thread, later (never inline).
  virtual void post_main(std::function<void()> fn) = 0;
  virtual bool is_main_thread() const = 0;
  // Ends the application with this exit code.
  virtual void exit(int code) = 0;
  // $XDG_DATA_HOME/<identifier>, else ~/.local/share/<identifier>.
  virtual Result<std::filesystem::path> app_data_dir() const;
  virtual ProcessLauncher& processes() = 0;
  virtual Notifier& notifier() = 0;

  // The registered plug-in of this name, or null.
  Plugin* plugin(std::string_view name) const;

  // Hands a page's command call to the program's dispatcher; a name it does not know is
  // rejected with unknown_command_text. Main thread.
  void dispatch(Invocation invocation);

  // Runs `fn` once at shut-down, right after the plug-ins have stopped and before the backend
  // tears down windows or its main loop: the program's own plain threads that post to the app
  // are stopped and joined there, so none outlives it. Later registrations run first. Any
  // thread.
  void on_shutdown(std::function<void()> fn);

 protected:
  // Installs the parts, starts the plug-ins and runs the set-up step (main thread).
  Status start_parts(AppParts parts);
  // Tells the plug-ins that the program is ending (Plugin::program_ending); backends call it on
  // the main thread when an exit is asked for and again as soon as their loop is over.
  void program_ending();
  // Destroys the plug-ins (their threads stop), then runs the shut-down hooks; backends call
  // it first in their destructor, while their own members still stand.
  void release_plugins();

 private:
  Config config_;
  runtime::Runtime& runtime_;
  StateRegistry states_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  InvokeHandler invoke_handler_;
  std::mutex shutdown_mutex_;
  std::vector<std::function<void()>> shutdown_hooks_;
};

// The application data folder for an identifier, from the environment.
Result<std::filesystem::path> default_app_data_dir(std::string_view identifier);

// Where the web views keep their website data (local storage and the like) and their HTTP
// cache: outside the application data folder, into which nothing is written before the set-up
// step has made its `chat` folder, while the web views write as soon as they exist. The data
// goes where a program keeps state that outlives a restart, $XDG_STATE_HOME (else
// ~/.local/state), the cache to $XDG_CACHE_HOME (else ~/.cache), each under
// `<identifier>/webview`.
struct WebStorageDirs {
  std::filesystem::path data;
  std::filesystem::path cache;
};
Result<WebStorageDirs> default_web_storage_dirs(std::string_view identifier);

}  // namespace varnik::platform
