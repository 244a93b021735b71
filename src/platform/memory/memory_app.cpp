/*
 * Stands in for a desktop backend without any display: windows, tray, dialogs and the rest write
 * each request as a text line into the app's operations_ and keep the resulting state in plain
 * members. A thread running main_loop plays the main thread, and post_main feeds its queue. The
 * record functions also look up scripted failures, so a caller can make a chosen operation fail.
 * mutex_ guards the logs, the window map and the queue; it is released before jobs and window
 * handlers run, as they call back into code that locks it.
 */
#include "platform/memory/memory_app.hpp"

#include <fmt/format.h>

#include "platform/page_bridge.hpp"

namespace varnik::platform::memory {
namespace {

std::string bool_text(bool value) {
  return value ? "true" : "false";
}

class MemoryTrayIcon final : public TrayIcon {
 public:
  MemoryTrayIcon(MemoryApp& app, std::string id) : app_(app), id_(std::move(id)) {}
  const std::string& id() const override { return id_; }
  Status set_icon(const RgbaImage& icon) override {
    // The line is made before the thread check because a refused call is logged too, with the
    // off-main mark added.
    std::string line = fmt::format("tray.set_icon {}x{}", icon.width, icon.height);
    if (!app_.is_main_thread()) return app_.refuse_off_main(std::move(line));
    icon_ = icon;
    return app_.record(std::move(line));
  }
  // The image shown now; config_ keeps the one the icon was built with, since set_icon changes
  // only this.
  RgbaImage icon_;
  TrayIconConfig config_;

 private:
  MemoryApp& app_;
  std::string id_;
};

class MemoryTray final : public TrayHost {
 public:
  explicit MemoryTray(MemoryApp& app) : app_(app) {}
  Result<std::shared_ptr<TrayIcon>> build(TrayIconConfig config) override {
    // The thread check comes before record, so a call from another thread gets the off-main
    // refusal even where a failure is scripted for "tray.build".
    if (!app_.is_main_thread()) return app_.refuse_off_main("tray.build " + config.id).take_error();
    if (Status recorded = app_.record("tray.build " + config.id); !recorded) {
      return recorded.take_error();
    }
    auto icon = std::make_shared<MemoryTrayIcon>(app_, config.id);
    icon->icon_ = config.icon;
    icon->config_ = config;
    // Building again under the same id replaces the entry: lookups then find the new icon, while
    // holders of the old one keep it alive.
    icons_[config.id] = icon;
    return std::shared_ptr<TrayIcon>(icon);
  }
  std::shared_ptr<MemoryTrayIcon> memory_icon(std::string_view id) const {
    const auto it = icons_.find(id);
    return it == icons_.end() ? nullptr : it->second;
  }
  std::shared_ptr<TrayIcon> get(std::string_view id) override {
    const auto it = icons_.find(id);
    return it == icons_.end() ? nullptr : it->second;
  }

 private:
  MemoryApp& app_;
  std::map<std::string, std::shared_ptr<MemoryTrayIcon>, std::less<>> icons_;
};

class MemoryClipboard final : public Clipboard {
 public:
  explicit MemoryClipboard(MemoryApp& app) : app_(app) {}
  // Has no thread check, unlike the windows and the tray, so it is accepted from any thread. The
  // dialogs, processes and notifier below work the same way.
  Status set_image(const RgbaImage& image) override {
    return app_.record(fmt::format("clipboard.set_image {}x{}", image.width, image.height));
  }

 private:
  MemoryApp& app_;
};

class MemoryDialogs final : public Dialogs {
 public:
  explicit MemoryDialogs(MemoryApp& app) : app_(app) {}
  Result<std::optional<std::filesystem::path>> save_file(
      const SaveDialogOptions& options) override {
    // The request is logged before an answer is taken, and a scripted failure for "dialog.save"
    // leaves the queued answers untouched for the next call.
    if (Status recorded = app_.record("dialog.save " + options.default_name); !recorded) {
      return recorded.take_error();
    }
    return app_.next_save_answer();
  }

 private:
  MemoryApp& app_;
};

class MemoryProcesses final : public ProcessLauncher {
 public:
  explicit MemoryProcesses(MemoryApp& app) : app_(app) {}
  Status spawn(const std::filesystem::path& program,
               const std::vector<std::string>& arguments) override {
    std::string line = "process.spawn " + program.string();
    // Arguments are joined with single spaces and no quoting, so {"a b"} and {"a", "b"} leave the
    // same line.
    for (const std::string& argument : arguments) line += " " + argument;
    return app_.record(line);
  }

 private:
  MemoryApp& app_;
};

class MemoryNotifier final : public Notifier {
 public:
  explicit MemoryNotifier(MemoryApp& app) : app_(app) {}
  Status notify(const std::string& title, const std::string& body) override {
    return app_.record("notifier.notify " + title + " | " + body);
  }

 private:
  MemoryApp& app_;
};

}  // namespace

// --- MemoryWindow ---

MemoryWindow::MemoryWindow(MemoryApp& app, WindowConfig config)
    : app_(app), config_(std::move(config)) {
  title = config_.title;
  visible = config_.visible;
}

// Each window operation passes through here first and changes state only if this succeeds. For
// label "main", set_size to 800 by 600 logs "main.set_size 800x600" and looks for a failure under
// "main.set_size", without the detail.
Status MemoryWindow::record(std::string_view op, std::string detail) const {
  std::string line = config_.label + "." + std::string(op);
  if (!detail.empty()) line += " " + detail;
  const std::string key = config_.label + "." + std::string(op);
  // is_main_thread and refuse_off_main both lock mutex_ themselves, so this has to come before the
  // lock below.
  if (!app_.is_main_thread()) return app_.refuse_off_main(std::move(line));
  {
    const std::scoped_lock lock(app_.mutex_);
    app_.operations_.push_back(line);
    // The line is already logged at this point, so attempts on a destroyed window show up in
    // operations(). This error takes precedence over a scripted one.
    if (destroyed) return fail("window destroyed");
    const auto it = app_.failures_.find(key);
    if (it != app_.failures_.end()) return fail(it->second);
  }
  return ok();
}

Status MemoryWindow::show() {
  if (Status s = record("show"); !s) return s;
  visible = true;
  return ok();
}
Status MemoryWindow::hide() {
  if (Status s = record("hide"); !s) return s;
  visible = false;
  // A hidden window cannot keep the focus; show() does not give it back, only set_focus() does.
  focused = false;
  return ok();
}
Status MemoryWindow::set_focus() {
  if (Status s = record("set_focus"); !s) return s;
  focused = true;
  return ok();
}
Status MemoryWindow::minimize() {
  if (Status s = record("minimize"); !s) return s;
  minimized = true;
  return ok();
}
Status MemoryWindow::unminimize() {
  if (Status s = record("unminimize"); !s) return s;
  minimized = false;
  return ok();
}
Status MemoryWindow::maximize() {
  if (Status s = record("maximize"); !s) return s;
  maximized = true;
  return ok();
}
Status MemoryWindow::unmaximize() {
  if (Status s = record("unmaximize"); !s) return s;
  maximized = false;
  return ok();
}
Status MemoryWindow::set_fullscreen(bool value) {
  if (Status s = record("set_fullscreen", bool_text(value)); !s) return s;
  fullscreen = value;
  return ok();
}
Status MemoryWindow::center() {
  return record("center");
}
Status MemoryWindow::set_title(std::string_view value) {
  if (Status s = record("set_title", std::string(value)); !s) return s;
  title = value;
  return ok();
}
Status MemoryWindow::set_size(PhysicalSize value) {
  if (Status s = record("set_size", fmt::format("{}x{}", value.width, value.height)); !s) return s;
  size = value;
  return ok();
}
Status MemoryWindow::set_position(PhysicalPosition value) {
  if (Status s = record("set_position", fmt::format("{},{}", value.x, value.y)); !s) return s;
  position = value;
  return ok();
}
Status MemoryWindow::start_dragging() {
  return record("start_dragging");
}
Status MemoryWindow::toggle_devtools() {
  return record("toggle_devtools");
}
// Success means the request was made, not that the window went: a hold or a handler may have
// stopped it. To remove the window without asking, call destroy().
Status MemoryWindow::close() {
  if (Status s = record("close"); !s) return s;
  raise(WindowEventKind::CloseRequested);
  return ok();
}
void MemoryWindow::hold_close(bool hold) {
  // A refused or failed record leaves the hold as it was; the caller is not told, as there is no
  // status to return.
  if (record("hold_close", bool_text(hold))) close_hold_.set_held(hold);
}
Status MemoryWindow::finish_close() {
  if (Status s = record("finish_close"); !s) return s;
  // Goes to request_close rather than raise, so the hold is not asked a second time; the handlers
  // can still prevent the close.
  if (close_hold_.finish()) request_close();
  return ok();
}
Status MemoryWindow::destroy() {
  if (Status s = record("destroy"); !s) return s;
  // Set before the handlers run, so an operation they try on this window fails, and a second
  // destroy() stops at its own record.
  destroyed = true;
  visible = false;
  {
    const std::scoped_lock lock(app_.mutex_);
    const auto it = app_.windows_.find(config_.label);
    // Compares the pointer as well as the label, so a different window registered under this label
    // stays in the map.
    if (it != app_.windows_.end() && it->second.get() == this) app_.windows_.erase(it);
  }
  WindowEvent event(WindowEventKind::Destroyed);
  // Runs after the lock is released and the map entry is gone: a handler that looks the label up
  // no longer finds this window, and may itself call into the app.
  for (const auto& handler : handlers_) handler(event);
  return ok();
}
Status MemoryWindow::reload() {
  if (Status s = record("reload"); !s) return s;
  page_gone();
  return ok();
}
Status MemoryWindow::eval(std::string_view script) {
  if (Status s = record("eval", std::string(script)); !s) return s;
  // record has let go of the mutex by now; it is taken again because page_scripts reads this list
  // from other threads.
  const std::scoped_lock lock(app_.mutex_);
  scripts.emplace_back(script);
  return ok();
}
Status MemoryWindow::deliver(std::string_view item) {
  if (Status s = record("deliver", std::string(item)); !s) return s;
  // The page parses a batch of these with JSON.parse: anything else would throw away the batch.
  if (!nlohmann::json::accept(item)) return fail("not a JSON delivery: " + std::string(item));
  // Reached only by valid JSON. A refused item therefore appears in operations() but not in
  // page_deliveries().
  const std::scoped_lock lock(app_.mutex_);
  deliveries.emplace_back(item);
  return ok();
}

// Queries are logged and can be made to fail like any other operation, so reading a state off the
// main thread or after destroy gives an error, not a stale value.
Result<bool> MemoryWindow::is_visible() const {
  if (Status s = record("is_visible"); !s) return s.take_error();
  return visible;
}
Result<bool> MemoryWindow::is_focused() const {
  if (Status s = record("is_focused"); !s) return s.take_error();
  return focused;
}
Result<bool> MemoryWindow::is_minimized() const {
  if (Status s = record("is_minimized"); !s) return s.take_error();
  return minimized;
}
Result<bool> MemoryWindow::is_maximized() const {
  if (Status s = record("is_maximized"); !s) return s.take_error();
  return maximized;
}
Result<bool> MemoryWindow::is_fullscreen() const {
  if (Status s = record("is_fullscreen"); !s) return s.take_error();
  return fullscreen;
}
Result<double> MemoryWindow::scale_factor() const {
  if (Status s = record("scale_factor"); !s) return s.take_error();
  return scale;
}
Result<std::optional<Monitor>> MemoryWindow::current_monitor() const {
  if (Status s = record("current_monitor"); !s) return s.take_error();
  // This window's own member; MemoryApp::set_monitors does not change it, while primary_monitor
  // reads the app's list.
  return monitor;
}
Result<std::optional<Monitor>> MemoryWindow::primary_monitor() const {
  if (Status s = record("primary_monitor"); !s) return s.take_error();
  const std::vector<Monitor> all = app_.monitors();
  // The first monitor in the app's list counts as the primary one; an empty list gives an empty
  // optional, not an error.
  return all.empty() ? std::optional<Monitor>() : std::optional<Monitor>(all.front());
}

void MemoryWindow::on_event(WindowEventHandler handler) {
  handlers_.push_back(std::move(handler));
}

void MemoryWindow::raise(WindowEventKind kind) {
  if (kind == WindowEventKind::CloseRequested) {
    // When the hold takes the request, the handlers hear nothing of it until finish_close() lets
    // it through.
    if (!close_hold_.take(*this)) request_close();
    return;
  }
  WindowEvent event(kind);
  for (const auto& handler : handlers_) handler(event);
}

void MemoryWindow::request_close() {
  WindowEvent event(WindowEventKind::CloseRequested);
  for (const auto& handler : handlers_) handler(event);
  // A handler may have destroyed the window itself; without the second test another destroy would
  // be logged and fail.
  if (!event.close_prevented() && !destroyed) (void)destroy();
}

// --- MemoryApp ---

MemoryApp::MemoryApp(Config config, runtime::Runtime& runtime, std::filesystem::path data_dir)
    : App(std::move(config), runtime),
      data_dir_(std::move(data_dir)),
      tray_(std::make_unique<MemoryTray>(*this)),
      clipboard_(std::make_unique<MemoryClipboard>(*this)),
      dialogs_(std::make_unique<MemoryDialogs>(*this)),
      processes_(std::make_unique<MemoryProcesses>(*this)),
      notifier_(std::make_unique<MemoryNotifier>(*this)) {
  // One 1920x1080 monitor at the origin with scale 1.0, until set_monitors replaces it.
  monitors_ = {Monitor{{0, 0}, {1920, 1080}, 1.0}};
  main_thread_ = std::thread([this] { main_loop(); });
  // The new thread may already be running, so the id is written under the lock that is_main_thread
  // reads it with.
  const std::scoped_lock lock(mutex_);
  main_id_ = main_thread_.get_id();
}

MemoryApp::~MemoryApp() {
  // Plug-in threads may post to this app; they stop while it still stands.
  release_plugins();
  {
    const std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (main_thread_.joinable()) main_thread_.join();
  // Windows hold handlers that may refer to states; drop them while the app still stands.
  windows_.clear();
}

// Takes one job at a time, in posting order. After stopping_ is set it still runs what is queued
// and returns only once the queue is empty, so the destructor's join waits for those jobs.
void MemoryApp::main_loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs without the lock, so a job can post further jobs or record operations.
    job();
  }
}

// Creates the configured windows before start_parts, so code started there can look them up by
// label. They go straight into the map and leave no "build" line in the log.
Status MemoryApp::start(AppParts parts) {
  return run_on_main([this, parts = std::make_shared<AppParts>(std::move(parts))]() mutable {
    for (const WindowConfig& window : config().windows) {
      windows_[window.label] = std::make_shared<MemoryWindow>(*this, window);
    }
    return start_parts(std::move(*parts));
  });
}

std::shared_ptr<Window> MemoryApp::get_window(std::string_view label) {
  return memory_window(label);
}

std::shared_ptr<MemoryWindow> MemoryApp::memory_window(std::string_view label) {
  const std::scoped_lock lock(mutex_);
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

Result<std::shared_ptr<Window>> MemoryApp::build_window(const WindowConfig& config) {
  if (!is_main_thread()) {
    return refuse_off_main("build " + config.label + " " + config.url).take_error();
  }
  // The failure key is the bare word "build", so a failure scripted for it hits every later build,
  // whatever the label.
  if (Status s = record("build " + config.label + " " + config.url); !s) return s.take_error();
  auto window = std::make_shared<MemoryWindow>(*this, config);
  const std::scoped_lock lock(mutex_);
  // A duplicate label leaves the existing window in place; the attempt has been logged by then.
  if (windows_.contains(config.label)) {
    return fail("a window with label `" + config.label + "` already exists");
  }
  windows_[config.label] = window;
  return std::shared_ptr<Window>(window);
}

TrayHost& MemoryApp::tray() {
  return *tray_;
}
Clipboard& MemoryApp::clipboard() {
  return *clipboard_;
}
Dialogs& MemoryApp::dialogs() {
  return *dialogs_;
}
ProcessLauncher& MemoryApp::processes() {
  return *processes_;
}
Notifier& MemoryApp::notifier() {
  return *notifier_;
}

Status MemoryApp::emit_to(std::string_view label, std::string_view event,
                          const nlohmann::ordered_json& payload) {
  // Emitting event "tick" to "main" logs "emit.main tick" and has the failure key "emit.main"; for
  // emit_all the key is "emit.*". A failed emit is missing from events(), which otherwise keeps
  // both the payload and its text.
  if (Status s = record("emit." + std::string(label) + " " + std::string(event)); !s) return s;
  const std::scoped_lock lock(mutex_);
  events_.push_back({std::string(label), std::string(event), payload, json_text(payload)});
  return ok();
}

Status MemoryApp::emit_all(std::string_view event, const nlohmann::ordered_json& payload) {
  if (Status s = record("emit.* " + std::string(event)); !s) return s;
  const std::scoped_lock lock(mutex_);
  events_.push_back({"*", std::string(event), payload, json_text(payload)});
  return ok();
}

void MemoryApp::post_main(std::function<void()> fn) {
  {
    const std::scoped_lock lock(mutex_);
    queue_.push_back(std::move(fn));
  }
  wake_.notify_one();
}

// Locks mutex_, so it must not be called by code that already holds it.
bool MemoryApp::is_main_thread() const {
  const std::scoped_lock lock(mutex_);
  return std::this_thread::get_id() == main_id_;
}

void MemoryApp::exit(int code) {
  (void)record("app.exit " + std::to_string(code));
  {
    const std::scoped_lock lock(mutex_);
    // The first code wins: exit(1) followed by exit(0) leaves 1.
    if (!exit_code_) exit_code_ = code;
  }
  // As the real backend: the program is ending, though the main thread runs on.
  if (is_main_thread()) {
    program_ending();
  } else {
    post_main([this] { program_ending(); });
  }
}

Result<std::filesystem::path> MemoryApp::app_data_dir() const {
  if (Status s = record("app.app_data_dir"); !s) return s.take_error();
  return data_dir_;
}

std::future<PageAnswer> MemoryApp::page_invoke(std::string label, std::string command,
                                               nlohmann::json args) {
  // Shared because std::function must be copyable and a promise is not. The reply's sink holds it
  // too, so a command may answer long after this job has ended.
  auto promise = std::make_shared<std::promise<PageAnswer>>();
  auto future = promise->get_future();
  post_main([this, promise, label = std::move(label), command = std::move(command),
             args = std::move(args)]() mutable {
    // Built before command is moved into the invocation, because the drop text names it. A command
    // that drops its reply unanswered thus gives "command x not found" with ok = false.
    Reply reply(
        [promise](bool ok, nlohmann::ordered_json value) {
          // The text is taken first, as value is moved away on the next line.
          std::string text = json_text(value);
          promise->set_value(PageAnswer{ok, std::move(value), std::move(text)});
        },
        unknown_command_text(command));
    dispatch(Invocation{std::move(command), std::move(args), std::move(label), std::move(reply)});
  });
  return future;
}

void MemoryApp::page_message(std::string label, std::string text) {
  post_main([this, label = std::move(label), text = std::move(text)] {
    // Looked up when the job runs, not when the message is posted: a window destroyed in between
    // arrives as null, with page load 0.
    const std::shared_ptr<MemoryWindow> window = memory_window(label);
    handle_page_message(*this, window, text, window ? window->page_load() : 0);
  });
}

std::vector<std::string> MemoryApp::page_scripts(std::string_view label) const {
  const std::scoped_lock lock(mutex_);
  const auto it = windows_.find(label);
  return it == windows_.end() ? std::vector<std::string>() : it->second->scripts;
}

std::vector<std::string> MemoryApp::page_deliveries(std::string_view label) const {
  const std::scoped_lock lock(mutex_);
  const auto it = windows_.find(label);
  return it == windows_.end() ? std::vector<std::string>() : it->second->deliveries;
}

void MemoryApp::drain_main() {
  // Answers of the page bridge hop once more to the main thread; two rounds cover them.
  for (int round = 0; round < 2; ++round) run_on_main([] {});
}

// Not for the main thread: the job it waits for runs there, so the wait could only time out. After
// a timeout the command still runs and its late answer goes unread.
std::optional<PageAnswer> MemoryApp::page_invoke_wait(std::string label, std::string command,
                                                      nlohmann::json args,
                                                      std::chrono::milliseconds timeout) {
  auto future = page_invoke(std::move(label), std::move(command), std::move(args));
  if (future.wait_for(timeout) != std::future_status::ready) return std::nullopt;
  return future.get();
}

std::vector<std::string> MemoryApp::operations() const {
  const std::scoped_lock lock(mutex_);
  return operations_;
}

// Clears only the operation and event logs; scripted failures, queued dialog answers and what the
// windows received all stay.
void MemoryApp::clear_operations() {
  const std::scoped_lock lock(mutex_);
  operations_.clear();
  events_.clear();
}

std::vector<EmittedEvent> MemoryApp::events() const {
  const std::scoped_lock lock(mutex_);
  return events_;
}

std::optional<int> MemoryApp::exit_code() const {
  const std::scoped_lock lock(mutex_);
  return exit_code_;
}

// Takes the operation without its detail, such as "main.hide". The failure repeats on each call
// until an empty error removes it.
void MemoryApp::set_failure(std::string operation, std::string error) {
  const std::scoped_lock lock(mutex_);
  if (error.empty()) {
    failures_.erase(operation);
  } else {
    failures_[std::move(operation)] = std::move(error);
  }
}

void MemoryApp::script_save_dialog(std::optional<std::filesystem::path> answer) {
  const std::scoped_lock lock(mutex_);
  save_answers_.push_back(std::move(answer));
}

std::optional<std::filesystem::path> MemoryApp::next_save_answer() {
  const std::scoped_lock lock(mutex_);
  // With no answer queued the result is empty, the same as a scripted empty answer.
  if (save_answers_.empty()) return std::nullopt;
  auto answer = std::move(save_answers_.front());
  save_answers_.pop_front();
  return answer;
}

void MemoryApp::set_monitors(std::vector<Monitor> monitors) {
  const std::scoped_lock lock(mutex_);
  monitors_ = std::move(monitors);
}

std::vector<Monitor> MemoryApp::monitors() const {
  const std::scoped_lock lock(mutex_);
  return monitors_;
}

// Runs the handler on the calling thread. The result says whether the icon exists, so it is true
// even where no handler is set.
bool MemoryApp::fire_tray_menu(std::string_view id, std::string_view item_id) {
  const auto icon = static_cast<MemoryTray&>(*tray_).memory_icon(id);
  if (!icon) return false;
  if (icon->config_.on_menu) icon->config_.on_menu(item_id);
  return true;
}

bool MemoryApp::fire_tray_click(std::string_view id, TrayClick click) {
  const auto icon = static_cast<MemoryTray&>(*tray_).memory_icon(id);
  if (!icon) return false;
  if (icon->config_.on_click) icon->config_.on_click(click);
  return true;
}

std::optional<RgbaImage> MemoryApp::tray_icon_image(std::string_view id) const {
  const auto icon = static_cast<const MemoryTray&>(*tray_).memory_icon(id);
  if (!icon) return std::nullopt;
  return icon->icon_;
}

std::optional<TrayIconConfig> MemoryApp::tray_icon_config(std::string_view id) const {
  const auto icon = static_cast<const MemoryTray&>(*tray_).memory_icon(id);
  if (!icon) return std::nullopt;
  return icon->config_;
}

// The operation did not happen but leaves a line ending in kOffMainMark, which lets a reader of
// the log tell it from an accepted one.
Status MemoryApp::refuse_off_main(std::string operation) const {
  const std::scoped_lock lock(mutex_);
  operations_.push_back(operation + std::string(kOffMainMark));
  return fail(std::string(kOffMainText));
}

Status MemoryApp::record(std::string operation) const {
  const std::scoped_lock lock(mutex_);
  // Logged before the failure lookup, so failed operations are in the log as well.
  operations_.push_back(operation);
  // The failure key is the operation's first word: "main.hide", "tray.build", "emit.notify".
  const std::string key = operation.substr(0, operation.find(' '));
  const auto it = failures_.find(key);
  if (it != failures_.end()) return fail(it->second);
  return ok();
}

}  // namespace varnik::platform::memory
