#pragma once

// The GTK application: one WebKitWebContext with one persistent website-data manager for
// every window, the windows by label, the main-loop queue, exit and the system services.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/app.hpp"
#include "platform/gtk/gtk_object.hpp"
#include "platform/gtk/gtk_web_window.hpp"
#include "platform/gtk/main_queue.hpp"

namespace varnik::platform::gtk {

class GtkApp final : public App {
 public:
  // `data_dir` holds the `chat` folder the local-file scheme serves; `web_storage` the web
  // views' storage, none keeps it in memory.
  GtkApp(Config config, runtime::Runtime& runtime, bool automation,
         std::optional<std::filesystem::path> data_dir, std::optional<WebStorageDirs> web_storage);
  ~GtkApp() override;

  // Builds the configured windows (hidden), then starts the plug-ins and the set-up step.
  Status start(AppParts parts);
  // Runs the main loop until exit(); the exit code.
  int run_loop();

  // App
  std::shared_ptr<Window> get_window(std::string_view label) override;
  Result<std::shared_ptr<Window>> build_window(const WindowConfig& config) override;
  TrayHost& tray() override { return *tray_; }
  Clipboard& clipboard() override { return *clipboard_; }
  Dialogs& dialogs() override { return *dialogs_; }
  Status emit_to(std::string_view label, std::string_view event,
                 const nlohmann::ordered_json& payload) override;
  Status emit_all(std::string_view event, const nlohmann::ordered_json& payload) override;
  void post_main(std::function<void()> fn) override;
  bool is_main_thread() const override;
  void exit(int code) override;
  ProcessLauncher& processes() override { return *processes_; }
  Notifier& notifier() override { return *notifier_; }

  // For the windows.
  WebKitWebContext* web_context() const { return context_.get(); }
  // The settings of a view that composites its page, or of one that does not.
  WebKitSettings* web_settings(bool composited) const {
    return composited ? settings_.get() : software_settings_.get();
  }
  bool automation() const { return automation_; }
  // The chat service's page folder that the app's pages may frame (empty when the API base
  // gives none).
  const std::string& service_pages() const { return service_pages_; }
  void forget_window(const GtkWebWindow& window);
  // Starts the pages of the configured windows after the first: called once a window is on
  // screen or one is gone, and by a timer should neither happen.
  void start_waiting_pages();
  // A configured window is on screen and has painted its first frame: the waiting pages start
  // (an automation session's own windows do not count).
  void window_shown(std::string_view label);
  // A new window for an automation session's new browsing context.
  WebKitWebView* build_automation_window();

 private:
  // Builds a window whose page has not started loading.
  Result<std::shared_ptr<GtkWebWindow>> add_window(const WindowConfig& config);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, gpointer self);
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self);

  // First: it outlives every other member, whose going may still post to it.
  MainQueue main_queue_;
  bool automation_;
  std::string service_pages_;
  std::thread::id main_id_;
  GObjectPtr<WebKitWebsiteDataManager> data_manager_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitSettings> settings_;
  GObjectPtr<WebKitSettings> software_settings_;
  std::map<std::string, std::shared_ptr<GtkWebWindow>, std::less<>> windows_;
  bool loop_running_ = false;
  bool exit_requested_ = false;
  int exit_code_ = 0;
  int automation_windows_ = 0;
  // The first configured window's page loads alone, so its web process starts without
  // competition from the hidden windows' processes; theirs start once a window is shown.
  std::vector<std::weak_ptr<GtkWebWindow>> waiting_pages_;
  guint waiting_pages_timer_ = 0;
  std::unique_ptr<TrayHost> tray_;
  std::unique_ptr<Clipboard> clipboard_;
  std::unique_ptr<Dialogs> dialogs_;
  std::unique_ptr<ProcessLauncher> processes_;
  std::unique_ptr<Notifier> notifier_;
};

}  // namespace varnik::platform::gtk
