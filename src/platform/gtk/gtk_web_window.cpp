#include "platform/gtk/gtk_web_window.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "log/log.hpp"
#include "net/random.hpp"
#include "platform/app_assets.hpp"
#include "platform/external_links.hpp"
#include "platform/gtk/gtk_application.hpp"
#include "platform/gtk/gtk_monitors.hpp"
#include "platform/gtk/straight_paint.hpp"
#include "platform/gtk/web_settings.hpp"
#include "platform/page_bridge.hpp"
#include "platform/service_pages.hpp"

namespace varnik::platform::gtk {
namespace {

constexpr const char* kHandlerName = "varnik";

// The page bridge's delivery function (page_bridge.md): its one argument is a JSON array of
// answers and events.
constexpr const char* kDeliveriesArgument = "batch";
constexpr const char* kDeliverBody = "window.__VARNIK__&&window.__VARNIK__.__deliver(batch)";

// A window the user may not resize is pinned to its size with equal minimum and maximum hints
// instead of being made non-resizable: GTK keeps a non-resizable window at least at its default
// size and at its child's natural size, so the program could never make it smaller.
void pin_size(GtkWindow* window, int width, int height) {
  GdkGeometry hints{};
  hints.min_width = hints.max_width = width;
  hints.min_height = hints.max_height = height;
  gtk_window_set_geometry_hints(window, nullptr, &hints,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}
constexpr const char* kDragDropEvent = "varnik://drag-drop";

GtkWebWindow* self_of(gpointer data) {
  return static_cast<GtkWebWindow*>(data);
}

int logical(std::int64_t physical, int scale) {
  return static_cast<int>(std::lround(static_cast<double>(physical) / std::max(scale, 1)));
}

// 128 bits from the kernel's random source, in hexadecimal.
std::string new_bridge_key() {
  std::array<std::uint8_t, 16> bytes{};
  net::random_bytes(bytes);
  static constexpr std::string_view kDigits = "0123456789abcdef";
  std::string key;
  key.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    key += kDigits[byte >> 4];
    key += kDigits[byte & 0x0f];
  }
  return key;
}

bool is_app_uri(const char* uri) {
  if (uri == nullptr) return false;
  const std::string text(uri);
  return text.rfind(app_url(""), 0) == 0 || text == "about:blank";
}

}  // namespace

GtkWebWindow::GtkWebWindow(GtkApp& app, WindowConfig config)
    : app_(app), config_(std::move(config)) {}

GtkWebWindow::~GtkWebWindow() {
  stop_waiting_for_paint();
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(window_);
  }
  if (content_) g_signal_handlers_disconnect_by_data(content_.get(), this);
}

void GtkWebWindow::install_bridge(bool restored) {
  const std::string script =
      page_bridge_script(config_.label, app_.config(), bridge_key_, restored);
  // Only the app's own pages get the bridge and its key: a top frame that went anywhere else
  // (a page of the chat service, which the windows may show in frames) gets neither.
  const std::string app_pages = app_url("*");
  const std::array<const gchar*, 2> allowed{app_pages.c_str(), nullptr};
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed.data(), nullptr);
  webkit_user_content_manager_remove_all_scripts(content_.get());
  webkit_user_content_manager_add_script(content_.get(), user_script);
  webkit_user_script_unref(user_script);
  bridge_restored_ = restored;
}

Status GtkWebWindow::build() {
  content_ = GObjectPtr<WebKitUserContentManager>(webkit_user_content_manager_new());
  bridge_key_ = new_bridge_key();
  install_bridge(false);
  g_signal_connect(content_.get(), "script-message-received::varnik", G_CALLBACK(on_script_message),
                   this);
  if (!webkit_user_content_manager_register_script_message_handler(content_.get(), kHandlerName)) {
    return fail("cannot register the page bridge of window " + config_.label);
  }

  const bool composited = composites(config_, app_.automation());
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_.web_context(),
                                       "user-content-manager", content_.get(), "settings",
                                       app_.web_settings(composited), "is-controlled-by-automation",
                                       app_.automation() ? TRUE : FALSE, nullptr));
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);

  const int width = static_cast<int>(std::lround(config_.size.width));
  const int height = static_cast<int>(std::lround(config_.size.height));
  gtk_window_set_title(window, config_.title.c_str());
  gtk_window_set_default_size(window, width, height);
  if (!config_.resizable) {
    pin_size(window, width, height);
  } else if (config_.min_size || config_.max_size) {
    GdkGeometry hints{};
    int mask = 0;
    if (config_.min_size) {
      hints.min_width = static_cast<int>(std::lround(config_.min_size->width));
      hints.min_height = static_cast<int>(std::lround(config_.min_size->height));
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (config_.max_size) {
      hints.max_width = static_cast<int>(std::lround(config_.max_size->width));
      hints.max_height = static_cast<int>(std::lround(config_.max_size->height));
      mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  }
  gtk_window_set_decorated(window, config_.decorations ? TRUE : FALSE);
  gtk_window_set_deletable(window, config_.closable ? TRUE : FALSE);
  gtk_window_set_focus_on_map(window, config_.focused ? TRUE : FALSE);
  gtk_window_set_keep_above(window, config_.always_on_top ? TRUE : FALSE);
  gtk_window_set_keep_below(window, config_.always_on_bottom ? TRUE : FALSE);
  gtk_window_set_skip_taskbar_hint(window, config_.skip_taskbar ? TRUE : FALSE);
  gtk_window_set_skip_pager_hint(window, config_.skip_taskbar ? TRUE : FALSE);
  if (config_.visible_on_all_workspaces) gtk_window_stick(window);
  if (config_.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (config_.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window_);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
      gtk_widget_set_visual(window_, visual);
    }
    gtk_widget_set_app_paintable(window_, TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  if (config_.file_drop) {
    // The framework takes dropped files itself; the page sees no drop.
    gtk_drag_dest_unset(GTK_WIDGET(view_));
    gtk_drag_dest_set(window_, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_dest_add_uri_targets(window_);
    g_signal_connect(window_, "drag-data-received", G_CALLBACK(on_drag_data), this);
  }

  if (paints_straight(paint_setting_of(window_, config_.transparent, composited))) {
    paint_straight(window_);
  }

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "realize", G_CALLBACK(on_realize), this);
  g_signal_connect(window_, "map", G_CALLBACK(on_map), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);

  if (config_.maximized) gtk_window_maximize(window);
  if (config_.fullscreen) gtk_window_fullscreen(window);

  if (config_.visible) gtk_widget_show(window_);
  return ok();
}

void GtkWebWindow::load_page() {
  if (view_ == nullptr || page_started_) return;
  page_started_ = true;
  webkit_web_view_load_uri(view_, app_url(config_.url).c_str());
}

Status GtkWebWindow::reload() {
  if (Status s = alive(); !s) return s;
  if (!page_started_) {
    load_page();
  } else {
    webkit_web_view_reload(view_);
  }
  return ok();
}

namespace {

// WebKit's reason in words, for the log.
const char* termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded-memory-limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "terminated-by-api";
  }
  return "unknown";
}

}  // namespace

void GtkWebWindow::on_web_process_terminated(WebKitWebView*,
                                             WebKitWebProcessTerminationReason reason,
                                             gpointer data) {
  self_of(data)->page_lost(reason);
}

void GtkWebWindow::page_lost(WebKitWebProcessTerminationReason reason) {
  log::error(log::kShell, "网页进程已退出",
             {{"window", config_.label}, {"reason", termination_reason(reason)}});
  // The page is gone with its process: the answers to its calls go nowhere (its page load is
  // over), it holds no closes, and what was gathered for it is not handed to the next one.
  ++page_load_;
  close_hold_.page_gone();
  (void)gathered_.take();
  // What comes from here on waits for the page that is loaded next, as for the first one.
  loaded_ = false;
  // A page not loaded again: nothing is sent to the window until a later load.
  const auto stay_gone = [this] {
    page_gone_ = true;
    (void)waiting_.take();
  };
  // An automation session's window shows the session's pages, and a process the program ended
  // itself is not brought back; a crashed one, or one ended for its memory, is.
  if (!page_started_ || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    stay_gone();
    return;
  }
  if (!restores_.allow(RestoreBudget::Clock::now())) {
    log::error(log::kShell, "网页进程反复退出，不再重新加载页面",
               {{"window", config_.label},
                {"restores", std::to_string(RestoreBudget::kRestores)},
                {"within_s", std::to_string(RestoreBudget::kWithin.count())}});
    stay_gone();
    return;
  }
  // Loaded on a later turn, outside WebKit's signal.
  std::weak_ptr<GtkWebWindow> weak = shared_from_this();
  app_.post_main([weak] {
    if (const auto self = weak.lock()) self->restore_page();
  });
}

void GtkWebWindow::restore_page() {
  if (destroyed_ || view_ == nullptr || page_gone_) return;
  const char* current = webkit_web_view_get_uri(view_);
  const std::string url =
      restored_page_url(app_url(config_.url), current == nullptr ? "" : current);
  log::info(log::kShell, "重新加载窗口页面", {{"window", config_.label}, {"url", url}});
  // A window that has been on screen keeps what the user or the program made of it: the page
  // does not show it itself as at the start. One never shown starts as at the start.
  install_bridge(mapped_once_);
  webkit_web_view_load_uri(view_, url.c_str());
}

Status GtkWebWindow::alive() const {
  if (destroyed_ || window_ == nullptr) return fail("window destroyed");
  return ok();
}

int GtkWebWindow::scale() const {
  return window_ == nullptr ? 1 : std::max(gtk_widget_get_scale_factor(window_), 1);
}

void GtkWebWindow::raise(WindowEventKind /*kind*/, WindowEvent& event) {
  // Handlers may add handlers or destroy the window; run over a copy.
  const std::vector<WindowEventHandler> handlers = handlers_;
  for (const auto& handler : handlers) handler(event);
}

Status GtkWebWindow::show() {
  if (Status s = alive(); !s) return s;
  gtk_widget_show(window_);
  return ok();
}

Status GtkWebWindow::hide() {
  if (Status s = alive(); !s) return s;
  gtk_widget_hide(window_);
  return ok();
}

Status GtkWebWindow::set_focus() {
  if (Status s = alive(); !s) return s;
  gtk_window_present_with_time(GTK_WINDOW(window_), GDK_CURRENT_TIME);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return ok();
}

Status GtkWebWindow::minimize() {
  if (Status s = alive(); !s) return s;
  gtk_window_iconify(GTK_WINDOW(window_));
  return ok();
}

Status GtkWebWindow::unminimize() {
  if (Status s = alive(); !s) return s;
  gtk_window_deiconify(GTK_WINDOW(window_));
  return ok();
}

Status GtkWebWindow::maximize() {
  if (Status s = alive(); !s) return s;
  gtk_window_maximize(GTK_WINDOW(window_));
  return ok();
}

Status GtkWebWindow::unmaximize() {
  if (Status s = alive(); !s) return s;
  gtk_window_unmaximize(GTK_WINDOW(window_));
  return ok();
}

Status GtkWebWindow::set_fullscreen(bool fullscreen) {
  if (Status s = alive(); !s) return s;
  if (fullscreen) {
    gtk_window_fullscreen(GTK_WINDOW(window_));
  } else {
    gtk_window_unfullscreen(GTK_WINDOW(window_));
  }
  return ok();
}

Status GtkWebWindow::center() {
  if (Status s = alive(); !s) return s;
  const std::optional<GdkRectangle> area = work_area_of_window(GTK_WINDOW(window_));
  if (!area) return fail("no monitor");
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  gtk_window_move(GTK_WINDOW(window_), area->x + (area->width - width) / 2,
                  area->y + (area->height - height) / 2);
  return ok();
}

Status GtkWebWindow::set_title(std::string_view title) {
  if (Status s = alive(); !s) return s;
  gtk_window_set_title(GTK_WINDOW(window_), std::string(title).c_str());
  return ok();
}

Status GtkWebWindow::set_size(PhysicalSize size) {
  if (Status s = alive(); !s) return s;
  const int width = std::max(logical(size.width, scale()), 1);
  const int height = std::max(logical(size.height, scale()), 1);
  if (!config_.resizable) pin_size(GTK_WINDOW(window_), width, height);
  gtk_window_resize(GTK_WINDOW(window_), width, height);
  return ok();
}

Status GtkWebWindow::set_position(PhysicalPosition position) {
  if (Status s = alive(); !s) return s;
  gtk_window_move(GTK_WINDOW(window_), logical(position.x, scale()), logical(position.y, scale()));
  return ok();
}

Status GtkWebWindow::start_dragging() {
  if (Status s = alive(); !s) return s;
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
  GdkDevice* pointer = seat == nullptr ? nullptr : gdk_seat_get_pointer(seat);
  if (pointer == nullptr) return fail("no pointer");
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
  return ok();
}

Status GtkWebWindow::toggle_devtools() {
  if (Status s = alive(); !s) return s;
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
  if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
  return ok();
}

Status GtkWebWindow::close() {
  if (Status s = alive(); !s) return s;
  if (close_hold_.take(*this)) return ok();
  return request_close();
}

Status GtkWebWindow::finish_close() {
  if (Status s = alive(); !s) return s;
  if (!close_hold_.finish()) return ok();
  return request_close();
}

Status GtkWebWindow::request_close() {
  const auto keep = shared_from_this();
  WindowEvent event(WindowEventKind::CloseRequested);
  raise(WindowEventKind::CloseRequested, event);
  if (!event.close_prevented() && !destroyed_) return destroy();
  return ok();
}

Status GtkWebWindow::destroy() {
  if (Status s = alive(); !s) return s;
  const auto keep = shared_from_this();
  gtk_widget_destroy(window_);  // on_destroy does the rest
  return ok();
}

Status GtkWebWindow::eval(std::string_view script) {
  if (Status s = alive(); !s) return s;
  if (page_gone_) return fail("the window's page is gone");
  if (!loaded_) {
    (void)waiting_.add_script(script);
  } else {
    gathered(gathered_.add_script(script));
  }
  return ok();
}

Status GtkWebWindow::deliver(std::string_view item) {
  if (Status s = alive(); !s) return s;
  if (page_gone_) return fail("the window's page is gone");
  if (!loaded_) {
    (void)waiting_.add_delivery(item);
  } else {
    gathered(gathered_.add_delivery(item));
  }
  return ok();
}

void GtkWebWindow::gathered(PageBatch::Added added) {
  switch (added) {
    case PageBatch::Added::kFirst: {
      std::weak_ptr<GtkWebWindow> weak = shared_from_this();
      app_.post_main([weak] {
        if (const auto self = weak.lock()) self->hand_over_gathered();
      });
      break;
    }
    case PageBatch::Added::kGathered:
      break;
    case PageBatch::Added::kFull:
      hand_over_gathered();
      break;
  }
}

void GtkWebWindow::hand_over_gathered() {
  if (destroyed_ || gathered_.empty()) return;
  hand_over(gathered_.take());
}

void GtkWebWindow::hand_over(const std::vector<PageBatch::Part>& parts) {
  for (const PageBatch::Part& part : parts) {
    if (part.kind == PageBatch::Part::Kind::kScript) {
      webkit_web_view_evaluate_javascript(view_, part.text.c_str(),
                                          static_cast<gssize>(part.text.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
      continue;
    }
    // The batch goes to the page as a string argument of a function whose body never changes:
    // the engine finds that function's code in its cache instead of compiling a program of the
    // batch's text, and the page reads the batch with JSON.parse.
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, kDeliveriesArgument,
                                g_variant_new_string(part.text.c_str()));
    GVariant* packed = g_variant_ref_sink(g_variant_dict_end(&arguments));
    webkit_web_view_call_async_javascript_function(view_, kDeliverBody, -1, packed, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
    g_variant_unref(packed);
  }
}

Result<bool> GtkWebWindow::is_visible() const {
  if (Status s = alive(); !s) return s.take_error();
  return gtk_widget_get_visible(window_) == TRUE;
}

Result<bool> GtkWebWindow::is_focused() const {
  if (Status s = alive(); !s) return s.take_error();
  return gtk_window_is_active(GTK_WINDOW(window_)) == TRUE;
}

Result<bool> GtkWebWindow::is_minimized() const {
  if (Status s = alive(); !s) return s.take_error();
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (gdk_window == nullptr) return false;
  return (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

Result<bool> GtkWebWindow::is_maximized() const {
  if (Status s = alive(); !s) return s.take_error();
  return gtk_window_is_maximized(GTK_WINDOW(window_)) == TRUE;
}

Result<bool> GtkWebWindow::is_fullscreen() const {
  if (Status s = alive(); !s) return s.take_error();
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (gdk_window == nullptr) return false;
  return (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

Result<double> GtkWebWindow::scale_factor() const {
  if (Status s = alive(); !s) return s.take_error();
  return static_cast<double>(scale());
}

Result<std::optional<Monitor>> GtkWebWindow::current_monitor() const {
  if (Status s = alive(); !s) return s.take_error();
  return monitor_of_window(GTK_WINDOW(window_));
}

Result<std::optional<Monitor>> GtkWebWindow::primary_monitor() const {
  if (Status s = alive(); !s) return s.take_error();
  return primary_monitor_of(window_);
}

void GtkWebWindow::on_event(WindowEventHandler handler) {
  handlers_.push_back(std::move(handler));
}

// --- signals ---

gboolean GtkWebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  // The user's close: the handlers decide; a close that is not prevented destroys.
  (void)self_of(data)->close();
  return TRUE;
}

void GtkWebWindow::on_destroy(GtkWidget*, gpointer data) {
  GtkWebWindow* self = self_of(data);
  const auto keep = self->shared_from_this();
  self->stop_waiting_for_paint();
  g_signal_handlers_disconnect_by_data(self->window_, self);
  g_signal_handlers_disconnect_by_data(self->view_, self);
  self->destroyed_ = true;
  self->window_ = nullptr;
  self->view_ = nullptr;
  WindowEvent event(WindowEventKind::Destroyed);
  self->raise(WindowEventKind::Destroyed, event);
  self->app_.forget_window(*self);
}

gboolean GtkWebWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  WindowEvent event(WindowEventKind::Focused);
  self_of(data)->raise(WindowEventKind::Focused, event);
  return FALSE;
}

gboolean GtkWebWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  WindowEvent event(WindowEventKind::Unfocused);
  self_of(data)->raise(WindowEventKind::Unfocused, event);
  return FALSE;
}

gboolean GtkWebWindow::on_configure(GtkWidget*, GdkEvent* event, gpointer data) {
  GtkWebWindow* self = self_of(data);
  const GdkEventConfigure& configure = event->configure;
  if (configure.width != self->last_width_ || configure.height != self->last_height_) {
    self->last_width_ = configure.width;
    self->last_height_ = configure.height;
    WindowEvent resized(WindowEventKind::Resized);
    self->raise(WindowEventKind::Resized, resized);
  }
  if (configure.x != self->last_x_ || configure.y != self->last_y_) {
    self->last_x_ = configure.x;
    self->last_y_ = configure.y;
    WindowEvent moved(WindowEventKind::Moved);
    self->raise(WindowEventKind::Moved, moved);
  }
  return FALSE;
}

void GtkWebWindow::on_realize(GtkWidget* widget, gpointer data) {
  const GtkWebWindow* self = self_of(data);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  if (gdk_window == nullptr) return;
  // With GDK_FUNC_ALL set, the other bits name the functions taken away.
  int removed = 0;
  if (!self->config_.maximizable) removed |= GDK_FUNC_MAXIMIZE;
  if (!self->config_.minimizable) removed |= GDK_FUNC_MINIMIZE;
  if (!self->config_.resizable) removed |= GDK_FUNC_RESIZE;
  if (!self->config_.closable) removed |= GDK_FUNC_CLOSE;
  if (removed != 0)
    gdk_window_set_functions(gdk_window, static_cast<GdkWMFunction>(GDK_FUNC_ALL | removed));
}

void GtkWebWindow::on_view_close(WebKitWebView*, gpointer data) {
  // The page (or an automation session that ends) closes the view: the window goes with it.
  (void)self_of(data)->destroy();
}

void GtkWebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer data) {
  GtkWebWindow* self = self_of(data);
  // A new page holds nothing until it asks, and is there to be sent to again.
  if (load_event == WEBKIT_LOAD_STARTED) {
    self->close_hold_.page_gone();
    self->page_gone_ = false;
  }
  // From here the view shows the new document: what the page before it asked is answered no
  // more. (Until then the old page lives on, and a load that fails leaves it in place.)
  if (load_event == WEBKIT_LOAD_COMMITTED) ++self->page_load_;
  if (load_event != WEBKIT_LOAD_FINISHED) return;
  // The restored page has its bridge: the pages after it are no longer restored ones.
  if (self->bridge_restored_) self->install_bridge(false);
  if (self->loaded_) return;
  self->loaded_ = true;
  self->hand_over(self->waiting_.take());
}

// The app is told that the window is on screen once it has painted its first frame after being
// mapped: the hidden windows' pages start then, so that their web processes compete neither
// with that frame nor with the look at the window's processes at the moment it appears.
void GtkWebWindow::on_map(GtkWidget* widget, gpointer data) {
  GtkWebWindow* self = self_of(data);
  self->mapped_once_ = true;
  if (self->paint_handler_ != 0) return;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
  if (clock == nullptr) {
    self->app_.window_shown(self->config_.label);
    return;
  }
  self->paint_clock_ = GObjectPtr<GdkFrameClock>::ref(clock);
  self->paint_handler_ = g_signal_connect(clock, "after-paint", G_CALLBACK(on_first_paint), self);
}

void GtkWebWindow::on_first_paint(GdkFrameClock*, gpointer data) {
  GtkWebWindow* self = self_of(data);
  self->stop_waiting_for_paint();
  self->app_.window_shown(self->config_.label);
}

void GtkWebWindow::stop_waiting_for_paint() {
  if (paint_handler_ != 0 && paint_clock_)
    g_signal_handler_disconnect(paint_clock_.get(), paint_handler_);
  paint_handler_ = 0;
  paint_clock_.reset();
}

gboolean GtkWebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer data) {
  const GtkWebWindow* self = self_of(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  // The windows show the app's own pages only, and in a frame the chat service's pages (the
  // app's pages frame nothing else); automation sessions may go anywhere.
  if (self->app_.automation()) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  if (is_app_uri(uri)) return FALSE;
  if (uri != nullptr && is_service_page(uri, self->app_.service_pages())) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* GtkWebWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  // Pages open no windows of their own: a link opened in a new window goes to the system
  // browser when it is a web or ftp address, and nowhere otherwise.
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri != nullptr && is_external_link(uri)) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri, nullptr, &error) == FALSE) {
      log::error(log::kShell, "打开外部链接失败",
                 {{"reason", error != nullptr ? error->message : "unknown"}});
      g_clear_error(&error);
    }
  }
  return nullptr;
}

void GtkWebWindow::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                     gpointer data) {
  GtkWebWindow* self = self_of(data);
  if (self->view_ == nullptr || !is_app_uri(webkit_web_view_get_uri(self->view_))) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value == nullptr || !jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  // Only the window's own page has the key: a frame inside it, which sees the same message
  // handler, is not heard.
  const std::optional<std::string_view> body = keyed_message(
      text == nullptr ? std::string_view() : std::string_view(text), self->bridge_key_);
  std::string message(body.value_or(std::string_view()));
  g_free(text);
  if (!body) return;
  // Handled on a later main-loop turn, outside WebKit's signal, as a message of the page load
  // it came in.
  std::weak_ptr<GtkWebWindow> weak = self->shared_from_this();
  GtkApp& app = self->app_;
  app.post_main([&app, weak, load = self->page_load_, message = std::move(message)] {
    if (auto window = weak.lock()) handle_page_message(app, window, message, load);
  });
}

void GtkWebWindow::on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data,
                                guint, guint, gpointer self_data) {
  GtkWebWindow* self = self_of(self_data);
  nlohmann::json paths = nlohmann::json::array();
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** uri = uris; *uri != nullptr; ++uri) {
      if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
        paths.push_back(path);
        g_free(path);
      }
    }
    g_strfreev(uris);
  }
  if (!paths.empty())
    (void)self->app_.emit_to(self->config_.label, kDragDropEvent, {{"paths", paths}});
}

}  // namespace varnik::platform::gtk
