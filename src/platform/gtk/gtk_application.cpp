#include "platform/gtk/gtk_application.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "log/log.hpp"
#include "platform/gtk/gtk_clipboard.hpp"
#include "platform/gtk/gtk_dialogs.hpp"
#include "platform/gtk/gtk_notifier.hpp"
#include "platform/gtk/gtk_schemes.hpp"
#include "platform/gtk/gtk_tray.hpp"
#include "platform/gtk/web_settings.hpp"
#include "platform/page_bridge.hpp"
#include "platform/posix_process.hpp"
#include "platform/service_pages.hpp"

namespace varnik::platform::gtk {
namespace {

// The hidden windows' pages start at the latest this long after the first window's.
constexpr guint kWaitingPagesDelayMs = 2000;

// "1.0.0" -> 1, 0, 0 (missing parts are 0).
std::vector<guint64> version_parts(std::string_view version) {
  std::vector<guint64> parts;
  while (!version.empty() && parts.size() < 3) {
    guint64 value = 0;
    const auto [end, error] =
        std::from_chars(version.data(), version.data() + version.size(), value);
    parts.push_back(error == std::errc() ? value : 0);
    const std::size_t dot = version.find('.');
    if (dot == std::string_view::npos) break;
    version.remove_prefix(dot + 1);
  }
  parts.resize(3, 0);
  return parts;
}

// How often a web process measures its own memory against its limit. The engine reads the whole of
// /proc/self/smaps for it, on the page's main thread: with a busy page (some 3,000 mappings and
// tens of GB of reserved address space) one reading holds the page 100–130 ms, which the engine's
// default of every 30 s makes a hold twice a minute. Every 5 minutes is enough for a process that
// shows only this app's pages to notice that it alone nears its limit.
constexpr double kMemoryPollSeconds = 300.0;
// Under automation the benchmarks' memory-pressure runs check every 5 s.
constexpr double kTestMemoryPollSeconds = 5.0;

// Under automation, VARNIK_TEST_WEB_MEMORY_LIMIT_MB sets the web processes' memory limit, so a
// benchmark can see what the engine gives back once it is under memory pressure (it drops its
// caches, collects and trims its heaps as it goes past a third and a half of the limit).
WebKitWebContext* new_web_context(WebKitWebsiteDataManager* data_manager, bool automation) {
  const char* limit = automation ? std::getenv("VARNIK_TEST_WEB_MEMORY_LIMIT_MB") : nullptr;
  guint mb = 0;
  if (limit != nullptr) std::from_chars(limit, limit + std::strlen(limit), mb);
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  if (mb != 0) webkit_memory_pressure_settings_set_memory_limit(settings, mb);
  webkit_memory_pressure_settings_set_poll_interval(
      settings, mb != 0 ? kTestMemoryPollSeconds : kMemoryPollSeconds);
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager,
                                      "memory-pressure-settings", settings, nullptr));
  webkit_memory_pressure_settings_free(settings);
  if (mb != 0) log::info(log::kShell, "网页进程内存上限（测试）", {{"mb", std::to_string(mb)}});
  return context;
}

// The app shows only its own pages, from its own schemes, and moves between its screens inside
// one document. The default cache model sizes the caches for browsing the web: a back/forward
// cache of whole pages (never used here), up to 64 MB of resources no page shows any more, an
// HTTP disk cache of up to 1 GB. The document browser's keeps a moderate part of that (at most
// 24 MB of such resources, 75 MB on disk): enough for an avatar or a picture shown again, or a
// remote image, to come from the cache.
void size_caches(WebKitWebContext* context) {
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
}

}  // namespace

GtkApp::GtkApp(Config config, runtime::Runtime& runtime, bool automation,
               std::optional<std::filesystem::path> data_dir,
               std::optional<WebStorageDirs> web_storage)
    : App(std::move(config), runtime),
      automation_(automation),
      service_pages_(service_pages_root(this->config().api_base).value_or(std::string())),
      main_id_(std::this_thread::get_id()),
      tray_(make_tray()),
      clipboard_(make_clipboard()),
      dialogs_(make_dialogs(automation)),
      processes_(make_posix_process_launcher()),
      notifier_(make_notifier()) {
  std::filesystem::path chat_dir;
  if (data_dir) chat_dir = *data_dir / "chat";
  // One persistent store for every window: what the login page keeps, the main page reads.
  if (web_storage) {
    data_manager_ = GObjectPtr<WebKitWebsiteDataManager>(webkit_website_data_manager_new(
        "base-data-directory", web_storage->data.c_str(), "base-cache-directory",
        web_storage->cache.c_str(), nullptr));
  } else {
    data_manager_ =
        GObjectPtr<WebKitWebsiteDataManager>(webkit_website_data_manager_new_ephemeral());
  }
  context_ = GObjectPtr<WebKitWebContext>(new_web_context(data_manager_.get(), automation_));
  size_caches(context_.get());
  register_schemes(context_.get(), chat_dir, service_pages_);

  settings_ = new_web_settings(true);
  software_settings_ = new_web_settings(false);

  if (automation_) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started), this);
  }
}

GtkApp::~GtkApp() {
  // Plug-ins first: their threads may still post to this app.
  release_plugins();
  // The hops that never had their turn (posted as the loop ended, or by the runtime's shut-down
  // dropping the commands in flight) go now, unrun, while the windows they name still stand.
  main_queue_.close();
  // No page starts while the windows go.
  if (waiting_pages_timer_ != 0) g_source_remove(waiting_pages_timer_);
  waiting_pages_timer_ = 0;
  waiting_pages_.clear();
  // Windows go without close requests.
  std::map<std::string, std::shared_ptr<GtkWebWindow>, std::less<>> windows;
  windows.swap(windows_);
  for (auto& [label, window] : windows) (void)window->destroy();
  windows.clear();
  if (context_) g_signal_handlers_disconnect_by_data(context_.get(), this);
}

Status GtkApp::start(AppParts parts) {
  // The first window's page starts loading as soon as its view exists: its web process starts
  // while the other windows are built, and their pages wait until it is on screen.
  for (const WindowConfig& window : config().windows) {
    Result<std::shared_ptr<GtkWebWindow>> one = add_window(window);
    if (!one) return one.take_error();
    if (&window == &config().windows.front()) {
      (*one)->load_page();
    } else {
      waiting_pages_.push_back(*one);
    }
  }
  if (!waiting_pages_.empty()) {
    waiting_pages_timer_ = g_timeout_add(
        kWaitingPagesDelayMs,
        [](gpointer data) {
          auto* self = static_cast<GtkApp*>(data);
          self->waiting_pages_timer_ = 0;
          self->start_waiting_pages();
          return G_SOURCE_REMOVE;
        },
        this);
  }
  return start_parts(std::move(parts));
}

void GtkApp::window_shown(std::string_view label) {
  const auto& windows = config().windows;
  if (std::any_of(windows.begin(), windows.end(),
                  [label](const WindowConfig& window) { return window.label == label; })) {
    start_waiting_pages();
  }
}

void GtkApp::start_waiting_pages() {
  if (waiting_pages_timer_ != 0) {
    g_source_remove(waiting_pages_timer_);
    waiting_pages_timer_ = 0;
  }
  std::vector<std::weak_ptr<GtkWebWindow>> waiting;
  waiting.swap(waiting_pages_);
  for (const auto& weak : waiting) {
    if (const auto window = weak.lock()) window->load_page();
  }
}

int GtkApp::run_loop() {
  if (!exit_requested_) {
    loop_running_ = true;
    gtk_main();
    loop_running_ = false;
  }
  // What waits for the loop now waits for nothing: a later launch is turned away at once.
  program_ending();
  return exit_code_;
}

std::shared_ptr<Window> GtkApp::get_window(std::string_view label) {
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

Result<std::shared_ptr<Window>> GtkApp::build_window(const WindowConfig& config) {
  Result<std::shared_ptr<GtkWebWindow>> window = add_window(config);
  if (!window) return window.take_error();
  (*window)->load_page();
  return std::shared_ptr<Window>(*window);
}

Result<std::shared_ptr<GtkWebWindow>> GtkApp::add_window(const WindowConfig& config) {
  if (windows_.contains(config.label)) {
    return fail("a window with label `" + config.label + "` already exists");
  }
  auto window = std::make_shared<GtkWebWindow>(*this, config);
  if (Status built = window->build(); !built) return built.take_error();
  windows_[config.label] = window;
  return window;
}

void GtkApp::forget_window(const GtkWebWindow& window) {
  const auto it = windows_.find(window.label());
  if (it != windows_.end() && it->second.get() == &window) windows_.erase(it);
  start_waiting_pages();
}

Status GtkApp::emit_to(std::string_view label, std::string_view event,
                       const nlohmann::ordered_json& payload) {
  post_main([this, label = std::string(label), item = event_item(event, payload)] {
    if (const auto window = get_window(label)) (void)window->deliver(item);
  });
  return ok();
}

Status GtkApp::emit_all(std::string_view event, const nlohmann::ordered_json& payload) {
  post_main([this, item = event_item(event, payload)] {
    std::vector<std::shared_ptr<GtkWebWindow>> targets;
    for (const auto& [label, window] : windows_) targets.push_back(window);
    for (const auto& window : targets) (void)window->deliver(item);
  });
  return ok();
}

void GtkApp::post_main(std::function<void()> fn) {
  main_queue_.post(std::move(fn));
}

bool GtkApp::is_main_thread() const {
  return std::this_thread::get_id() == main_id_;
}

void GtkApp::exit(int code) {
  if (!is_main_thread()) {
    post_main([this, code] { exit(code); });
    return;
  }
  if (exit_requested_) return;
  exit_requested_ = true;
  exit_code_ = code;
  // The loop may still run what is queued for it (a hand-over among it): the program that is
  // going takes no later launch from here on (told again once the loop is over).
  program_ending();
  if (loop_running_) gtk_main_quit();
  // An open save dialog runs a loop of its own inside the main loop: it closes now, or the
  // application would wait for the user to close it (its answer to the page is one of the hops
  // dropped as the app goes).
  dialogs_->close_for_quit();
}

// A window the automation session asks for starts on a blank page, as a WebDriver session's
// window does: the app's page there would start a web process and run the whole page, beside the
// app's own windows, for a window the session then sends elsewhere.
WebKitWebView* GtkApp::build_automation_window() {
  WindowConfig config;
  config.label = "automation-" + std::to_string(++automation_windows_);
  config.title = this->config().product_name;
  config.visible = true;
  Result<std::shared_ptr<GtkWebWindow>> built = add_window(config);
  if (!built) return nullptr;
  WebKitWebView* view = (*built)->web_view();
  webkit_web_view_load_uri(view, "about:blank");
  return view;
}

void GtkApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                   gpointer data) {
  auto* self = static_cast<GtkApp*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "varnik");
  const std::vector<guint64> version = version_parts(self->config().version);
  webkit_application_info_set_version(info, version[0], version[1], version[2]);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), self);
}

WebKitWebView* GtkApp::on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkApp*>(data)->build_automation_window();
}

}  // namespace varnik::platform::gtk
