#pragma once

// A configured or run-time window: a GtkWindow holding one WebKitWebView on the app's page,
// with the page bridge injected. Main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/close_hold.hpp"
#include "platform/config.hpp"
#include "platform/gtk/gtk_object.hpp"
#include "platform/page_batch.hpp"
#include "platform/page_restore.hpp"
#include "platform/window.hpp"

namespace varnik::platform::gtk {

class GtkApp;

class GtkWebWindow final : public Window, public std::enable_shared_from_this<GtkWebWindow> {
 public:
  GtkWebWindow(GtkApp& app, WindowConfig config);
  ~GtkWebWindow() override;

  // Creates the widgets from the configuration; the page loads on load_page().
  Status build();
  void load_page();
  bool page_started() const { return page_started_; }
  WebKitWebView* web_view() const { return view_; }

  const std::string& label() const override { return config_.label; }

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
  void hold_close(bool hold) override { close_hold_.set_held(hold); }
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

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
  static void on_realize(GtkWidget*, gpointer self);
  static void on_map(GtkWidget*, gpointer self);
  static void on_first_paint(GdkFrameClock*, gpointer self);
  void stop_waiting_for_paint();
  static void on_view_close(WebKitWebView*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);
  static void on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint,
                           gpointer self);

  Status alive() const;
  // The window's page script: the bridge, telling the page whether it is restored.
  void install_bridge(bool restored);
  // The page's web process has ended: what it held goes, and the page loads again unless it
  // ended on purpose or keeps dying.
  void page_lost(WebKitWebProcessTerminationReason reason);
  void restore_page();
  void raise(WindowEventKind kind, WindowEvent& event);
  // CloseRequested to the handlers, then the close unless one prevents it.
  Status request_close();
  // Schedules the gathered batch's hand-over, or hands it over now when it is full.
  void gathered(PageBatch::Added added);
  void hand_over_gathered();
  void hand_over(const std::vector<PageBatch::Part>& parts);
  int scale() const;

  GtkApp& app_;
  WindowConfig config_;
  GtkWidget* window_ = nullptr;    // owned by GTK's toplevel list until destroyed
  WebKitWebView* view_ = nullptr;  // owned by window_
  GObjectPtr<WebKitUserContentManager> content_;
  // The secret every message of the window's own page starts with (`keyed_message`).
  std::string bridge_key_;
  GObjectPtr<GdkFrameClock> paint_clock_;  // while the first frame after a map is awaited
  gulong paint_handler_ = 0;
  std::vector<WindowEventHandler> handlers_;
  PageBatch waiting_;   // handed over once the first page has loaded
  PageBatch gathered_;  // handed over together on the next main-loop turn
  CloseHold close_hold_;
  bool page_started_ = false;     // the page's first load has begun
  bool mapped_once_ = false;      // the window has been on screen
  bool bridge_restored_ = false;  // the bridge script tells the page it is restored
  // The page's web process ended and its page is not loaded again: what is sent to it is
  // dropped until the page is reloaded.
  bool page_gone_ = false;
  RestoreBudget restores_;
  // Counts the documents the view has committed to: the page now is the last one.
  std::uint64_t page_load_ = 0;
  bool loaded_ = false;
  bool destroyed_ = false;
  int last_width_ = 0;
  int last_height_ = 0;
  int last_x_ = 0;
  int last_y_ = 0;
};

}  // namespace varnik::platform::gtk
