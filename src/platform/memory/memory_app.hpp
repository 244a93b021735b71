#pragma once

// The in-memory backend: the same App interface with no display. Windows, tray, clipboard,
// dialogs, processes and notifications record what is done to them in one operation log and
// answer from scripts, so tests can assert the exact order of operations and inject failures.
// A thread of its own plays the main thread.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/app.hpp"
#include "platform/close_hold.hpp"

namespace varnik::platform::memory {

struct EmittedEvent {
  std::string target;  // a label, or "*" for every window
  std::string event;
  nlohmann::json payload;
  std::string text;  // the payload as the page receives it (keys in their written order)
};

struct PageAnswer {
  bool ok = false;
  nlohmann::json value;  // the result, or the error text as a string
  std::string text;      // the value as the page receives it (keys in their written order)
};

class MemoryApp;

// Window and tray operations run on the main thread only, as GTK's do: off it, the memory
// backend refuses them with this text and logs them with kOffMainMark appended, so a command
// that forgot its hop to the main thread fails its tests.
inline constexpr std::string_view kOffMainText = "window operations run on the main thread only";
inline constexpr std::string_view kOffMainMark = " (off the main thread)";

class MemoryWindow final : public Window {
 public:
  MemoryWindow(MemoryApp& app, WindowConfig config);

  const std::string& label() const override { return config_.label; }
  const WindowConfig& config() const { return config_; }

  Status show() override;
  Status hide() override;
  Status set_focus() override;
  Status minimize() override;
  Status unminimize() override;
  Status maximize() override;
  Status unmaximize() override;
  Status set_fullscreen(bool fullscreen) override;
  Status center() override;
  Status set_title(std::string_view title) override;
  Status set_size(PhysicalSize size) override;
  Status set_position(PhysicalPosition position) override;
  Status start_dragging() override;
  Status toggle_devtools() override;
  Status close() override;
  void hold_close(bool hold) override;
  Status finish_close() override;
  Status destroy() override;
  Status eval(std::string_view script) override;
  Status deliver(std::string_view item) override;
  Status reload() override;
  std::uint64_t page_load() const override { return page_load_; }

  Result<bool> is_visible() const override;
  Result<bool> is_focused() const override;
  Result<bool> is_minimized() const override;
  Result<bool> is_maximized() const override;
  Result<bool> is_fullscreen() const override;
  Result<double> scale_factor() const override;
  Result<std::optional<Monitor>> current_monitor() const override;
  Result<std::optional<Monitor>> primary_monitor() const override;

  void on_event(WindowEventHandler handler) override;

  // Test-side state.
  bool visible = false;
  bool focused = false;
  bool minimized = false;
  bool maximized = false;
  bool fullscreen = false;
  bool destroyed = false;
  double scale = 1.0;
  std::optional<Monitor> monitor;
  std::string title;
  std::optional<PhysicalSize> size;
  std::optional<PhysicalPosition> position;
  // Every script run in the page, and every answer and event the page bridge handed it (each
  // checked to be one JSON value, as the page parses them).
  std::vector<std::string> scripts;
  std::vector<std::string> deliveries;

  // Raises the events a user's close gives: CloseRequested, then Destroyed unless prevented
  // (a page that holds closes is asked first, as with close()).
  void raise(WindowEventKind kind);
  // The page went away (reload() does it too): a new page load, which holds no closes.
  void page_gone() {
    close_hold_.page_gone();
    ++page_load_;
  }
  bool close_held() const { return close_hold_.held(); }

 private:
  void request_close();
  CloseHold close_hold_;
  std::uint64_t page_load_ = 1;
  Status record(std::string_view op, std::string detail = {}) const;
  MemoryApp& app_;
  WindowConfig config_;
  std::vector<WindowEventHandler> handlers_;
};

class MemoryApp final : public App {
 public:
  MemoryApp(Config config, runtime::Runtime& runtime, std::filesystem::path data_dir);
  ~MemoryApp() override;

  // Creates the configured windows (hidden) and starts the parts on the main thread; the
  // set-up step's result.
  Status start(AppParts parts);

  // App
  std::shared_ptr<Window> get_window(std::string_view label) override;
  Result<std::shared_ptr<Window>> build_window(const WindowConfig& config) override;
  TrayHost& tray() override;
  Clipboard& clipboard() override;
  Dialogs& dialogs() override;
  Status emit_to(std::string_view label, std::string_view event,
                 const nlohmann::ordered_json& payload) override;
  Status emit_all(std::string_view event, const nlohmann::ordered_json& payload) override;
  void post_main(std::function<void()> fn) override;
  bool is_main_thread() const override;
  void exit(int code) override;
  Result<std::filesystem::path> app_data_dir() const override;
  ProcessLauncher& processes() override;
  Notifier& notifier() override;

  // --- test side ---
  // Runs fn on the main thread and waits for it.
  template <class Fn>
  auto run_on_main(Fn fn) -> std::invoke_result_t<Fn> {
    using R = std::invoke_result_t<Fn>;
    std::packaged_task<R()> task(std::move(fn));
    auto future = task.get_future();
    auto shared = std::make_shared<std::packaged_task<R()>>(std::move(task));
    post_main([shared] { (*shared)(); });
    return future.get();
  }
  // Calls a command as the page of window `label` would; the future holds the one answer.
  std::future<PageAnswer> page_invoke(std::string label, std::string command,
                                      nlohmann::json args = nlohmann::json::object());
  // The same, waiting at most `timeout` for the answer (none on time-out).
  std::optional<PageAnswer> page_invoke_wait(
      std::string label, std::string command, nlohmann::json args = nlohmann::json::object(),
      std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::shared_ptr<MemoryWindow> memory_window(std::string_view label);
  // Posts `text` as the page of window `label` would through the page bridge (handled on the
  // main thread, like the real backend's message handler).
  void page_message(std::string label, std::string text);
  // Waits until every job posted to the main thread so far has run.
  void drain_main();
  // The scripts run so far in the page of window `label`.
  std::vector<std::string> page_scripts(std::string_view label) const;
  // The answers and events handed so far to the page of window `label` (`answer_item`,
  // `event_item`).
  std::vector<std::string> page_deliveries(std::string_view label) const;

  // Every operation, in order: "<label>.<op>[ <detail>]", "tray.<op>", "clipboard.<op>", ...
  std::vector<std::string> operations() const;
  void clear_operations();
  std::vector<EmittedEvent> events() const;
  std::optional<int> exit_code() const;
  // Makes every later call of "<label>.<op>" (e.g. "main.hide", "tray.build", "emit.notify",
  // "clipboard.set_image", "process.spawn") fail with `error`; an empty error clears it.
  void set_failure(std::string operation, std::string error);
  // The answer the next save dialogs give (none = cancelled).
  void script_save_dialog(std::optional<std::filesystem::path> answer);
  // Monitors; the first is the primary one.
  void set_monitors(std::vector<Monitor> monitors);
  std::vector<Monitor> monitors() const;

  // The tray icon `id` as the user would use it (call on the main thread): a chosen menu item
  // or a click reaches the handlers it was built with; false when there is no such icon.
  bool fire_tray_menu(std::string_view id, std::string_view item_id);
  bool fire_tray_click(std::string_view id, TrayClick click);
  // The image the tray icon `id` shows now, and the settings it was built with.
  std::optional<RgbaImage> tray_icon_image(std::string_view id) const;
  std::optional<TrayIconConfig> tray_icon_config(std::string_view id) const;

  // Used by the fakes.
  Status record(std::string operation) const;
  // Logs `operation` as refused off the main thread; the refusal.
  Status refuse_off_main(std::string operation) const;
  std::optional<std::filesystem::path> next_save_answer();

 private:
  void main_loop();
  friend class MemoryWindow;

  std::filesystem::path data_dir_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread::id main_id_;
  std::map<std::string, std::shared_ptr<MemoryWindow>, std::less<>> windows_;
  mutable std::vector<std::string> operations_;
  std::vector<EmittedEvent> events_;
  std::map<std::string, std::string, std::less<>> failures_;
  std::optional<int> exit_code_;
  std::deque<std::optional<std::filesystem::path>> save_answers_;
  std::vector<Monitor> monitors_;
  std::unique_ptr<TrayHost> tray_;
  std::unique_ptr<Clipboard> clipboard_;
  std::unique_ptr<Dialogs> dialogs_;
  std::unique_ptr<ProcessLauncher> processes_;
  std::unique_ptr<Notifier> notifier_;
  std::thread main_thread_;  // last: joins before the members above go
};

}  // namespace varnik::platform::memory
