// The tray through GtkStatusIcon: it reports presses and releases of every button, which the
// program's click handler needs. The menu pops up on a right click and, when the icon asks
// for it, on a left click as well. Everything here runs on the GTK main thread.

// GtkStatusIcon is deprecated in GTK 3 but remains the one icon that reports button states.
#define GDK_DISABLE_DEPRECATION_WARNINGS
#include "platform/gtk/gtk_tray.hpp"

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/gtk_object.hpp"

namespace varnik::platform::gtk {
namespace {

// A pixbuf holding its own copy of the RGBA bytes.
GObjectPtr<GdkPixbuf> to_pixbuf(const RgbaImage& image) {
  // The byte count must match the dimensions, so a 16 × 16 icon needs 1024 bytes. Anything else
  // gives an empty pointer, which callers report as an invalid image.
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    return {};
  }
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                static_cast<int>(image.height), static_cast<int>(image.width * 4));
  // The pixbuf holds its own reference to the bytes, so dropping this one does not free them.
  g_bytes_unref(bytes);
  return GObjectPtr<GdkPixbuf>(pixbuf);
}

// One status icon with its menu. The signal handlers hold a raw pointer to this object, hence no
// copying and the disconnect on destruction. build() must succeed before set_icon is used, as it
// creates the GTK icon that set_icon changes.
class GtkTrayIcon final : public TrayIcon {
 public:
  explicit GtkTrayIcon(TrayIconConfig config) : config_(std::move(config)) {}
  ~GtkTrayIcon() override {
    if (status_icon_) {
      // Disconnecting comes first, so no button event can reach this object while it is being torn
      // down.
      g_signal_handlers_disconnect_by_data(status_icon_.get(), this);
      gtk_status_icon_set_visible(status_icon_.get(), FALSE);
    }
    // Destroying the menu also destroys its entries, whose "activate" handlers point to this
    // object; dropping the reference alone would not ensure that.
    if (menu_) gtk_widget_destroy(GTK_WIDGET(menu_.get()));
  }
  GtkTrayIcon(const GtkTrayIcon&) = delete;
  GtkTrayIcon& operator=(const GtkTrayIcon&) = delete;

  Status build() {
    GObjectPtr<GdkPixbuf> pixbuf = to_pixbuf(config_.icon);
    if (!pixbuf) return fail("the tray icon's image is not a valid RGBA image");
    status_icon_ = GObjectPtr<GtkStatusIcon>(gtk_status_icon_new_from_pixbuf(pixbuf.get()));
    if (!status_icon_) return fail("the tray icon could not be created");
    gtk_status_icon_set_tooltip_text(status_icon_.get(), config_.tooltip.c_str());
    gtk_status_icon_set_title(status_icon_.get(), config_.tooltip.c_str());

    GtkWidget* menu = gtk_menu_new();
    // g_object_ref_sink gives this object a reference of its own, whether or not the new menu is
    // still floating, and GObjectPtr later drops it.
    menu_ = GObjectPtr<GtkMenu>(GTK_MENU(g_object_ref_sink(menu)));
    for (const TrayMenuItem& item : config_.menu) {
      GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
      // Each entry carries a copy of its item's id, freed along with the entry, so
      // on_item_activate can tell which one was chosen.
      g_object_set_data_full(G_OBJECT(entry), "varnik-item-id", g_strdup(item.id.c_str()), g_free);
      g_signal_connect(entry, "activate", G_CALLBACK(on_item_activate), this);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    // Menu entries start hidden, and popping up the menu does not show them.
    gtk_widget_show_all(menu);

    // Presses and releases share one handler; tray_click_of tells them apart by the event type.
    g_signal_connect(status_icon_.get(), "button-press-event", G_CALLBACK(on_button), this);
    g_signal_connect(status_icon_.get(), "button-release-event", G_CALLBACK(on_button), this);
    gtk_status_icon_set_visible(status_icon_.get(), TRUE);
    return ok();
  }

  const std::string& id() const override { return config_.id; }

  // An invalid image is refused before GTK is touched, so the current icon stays.
  Status set_icon(const RgbaImage& icon) override {
    GObjectPtr<GdkPixbuf> pixbuf = to_pixbuf(icon);
    if (!pixbuf) return fail("the tray icon's image is not a valid RGBA image");
    gtk_status_icon_set_from_pixbuf(status_icon_.get(), pixbuf.get());
    return ok();
  }

 private:
  static void on_item_activate(GtkMenuItem* item, gpointer data) {
    auto* self = static_cast<GtkTrayIcon*>(data);
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "varnik-item-id"));
    if (id != nullptr && self->config_.on_menu) self->config_.on_menu(id);
  }

  // Reports the click first, then opens the menu if it applies. A right click thus calls on_click
  // with Down on the press, and on the release with Up, followed by the menu. Events that
  // tray_click_of rejects return FALSE and are left to GTK's further handling.
  static gboolean on_button(GtkStatusIcon* /*icon*/, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<GtkTrayIcon*>(data);
    const std::optional<TrayClick> seen = tray_click_of(*event);
    if (!seen) return FALSE;
    const TrayClick click = *seen;
    if (self->config_.on_click) self->config_.on_click(click);
    // Only a release opens the menu; reacting to the press too would pop it up twice per click.
    const bool opens_menu =
        click.state == MouseButtonState::Up &&
        (click.button == MouseButton::Right ||
         (click.button == MouseButton::Left && self->config_.menu_on_left_click));
    if (opens_menu && self->menu_) {
      gtk_menu_popup_at_pointer(self->menu_.get(), reinterpret_cast<GdkEvent*>(event));
    }
    return TRUE;
  }

  TrayIconConfig config_;
  GObjectPtr<GtkStatusIcon> status_icon_;
  GObjectPtr<GtkMenu> menu_;
};

// Keeps the tray icons by id. The map shares ownership with callers, so an icon lives at least as
// long as the host keeps it.
class GtkTrayHost final : public TrayHost {
 public:
  Result<std::shared_ptr<TrayIcon>> build(TrayIconConfig config) override {
    if (icons_.contains(config.id)) return fail("a tray icon `" + config.id + "` already exists");
    // The configuration is copied, not moved, because its id is still needed as the map key below.
    auto icon = std::make_shared<GtkTrayIcon>(config);
    // The icon enters the map only after a successful build, so a failed attempt leaves its id
    // free for another try.
    if (Status built = icon->build(); !built) return built.take_error();
    icons_[config.id] = icon;
    return std::shared_ptr<TrayIcon>(icon);
  }

  std::shared_ptr<TrayIcon> get(std::string_view id) override {
    // The map's transparent comparator lets a string_view be looked up without building a
    // std::string.
    const auto it = icons_.find(id);
    return it == icons_.end() ? nullptr : it->second;
  }

 private:
  std::map<std::string, std::shared_ptr<GtkTrayIcon>, std::less<>> icons_;
};

}  // namespace

// Translates a GDK button event without touching any tray state. For example, releasing button 3
// gives Right with Up, while a double-click event or button 8 gives nothing.
std::optional<TrayClick> tray_click_of(const GdkEventButton& event) {
  // Double and triple clicks arrive as extra press events; only single presses count.
  if (event.type != GDK_BUTTON_PRESS && event.type != GDK_BUTTON_RELEASE) return std::nullopt;
  // Left is the starting value, so case 1 has nothing to assign.
  MouseButton button = MouseButton::Left;
  switch (event.button) {
    case 1:
      break;
    case 2:
      button = MouseButton::Middle;
      break;
    case 3:
      button = MouseButton::Right;
      break;
    default:
      // Side and extra buttons (and scroll buttons of old servers) mean nothing to the icon.
      return std::nullopt;
  }
  return TrayClick{
      button, event.type == GDK_BUTTON_RELEASE ? MouseButtonState::Up : MouseButtonState::Down};
}

std::unique_ptr<TrayHost> make_tray() {
  return std::make_unique<GtkTrayHost>();
}

}  // namespace varnik::platform::gtk
