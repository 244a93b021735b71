/*
 * Builds the program's configuration in code and answers permission questions against a given one.
 * Each call to the builder makes a fresh Config from the window and capability helpers; fields a
 * helper doesn't set keep their defaults from the header, so the configured windows start hidden.
 * Windows and grants are tied together by label text alone, so renaming a window also means
 * changing the capability's window list.
 */
#include "platform/config.hpp"

#include "platform/app_icon.hpp"

#include <algorithm>
#include <string_view>

namespace varnik::platform {
namespace {

WindowConfig login_window() {
  WindowConfig w;
  w.label = "login";
  w.title = "Varnik - Login";
  w.size = {320, 420};
  w.centered = true;
  w.resizable = false;
  w.maximizable = true;
  w.focused = true;
  w.shadow = true;
  w.file_drop = true;
  w.composited = false;
  return w;
}

WindowConfig main_window() {
  WindowConfig w;
  w.label = "main";
  w.title = "Varnik";
  w.size = {1280, 960};
  w.centered = true;
  w.resizable = true;
  w.maximizable = true;
  w.focused = true;
  w.shadow = true;
  w.file_drop = false;  // the page takes dropped files through ordinary drag-and-drop events
  return w;
}

WindowConfig notify_window() {
  WindowConfig w;
  w.label = "notify";
  w.title = "Varnik Notify";
  w.size = {360, 120};
  w.centered = false;
  w.resizable = false;
  w.maximizable = false;
  w.focused = false;
  w.transparent = true;
  w.always_on_top = true;
  w.skip_taskbar = true;
  w.shadow = false;
  w.file_drop = true;
  return w;
}

Capability main_capability() {
  Capability c;
  c.identifier = "main-capability";
  c.description = "Main window capabilities";
  // "live" has no configured window here, so its grants apply only to a window built later under
  // that label. A label not listed, such as "automation-1", is granted nothing.
  c.windows = {"main", "login", "notify", "live"};
  c.permissions = {
      "event:listen",
      "event:unlisten",
      "event:emit",
      "event:emit_to",
      "window:close",
      "window:minimize",
      "window:maximize",
      "window:unmaximize",
      "window:show",
      "window:hide",
      "window:start_dragging",
      "window:is_maximized",
      "window:set_focus",
      "window:unminimize",
      "window:set_fullscreen",
      "window:is_fullscreen",
      "webview:toggle_devtools",
      "notification:is_permission_granted",
      "notification:request_permission",
      "notification:notify",
      "http:fetch",
      "updater:check",
      "updater:download_and_install",
      "process:relaunch",
      "dialog:save",
      "fs:write_file",
  };
  c.http_scope = {"http://*", "https://*"};
  return c;
}

}  // namespace

Config builtin_config() {
  Config config;
  config.product_name = "Varnik";
  config.version = "1.0.0";
  config.identifier = "app.varnik.desktop";
  // Order matters: GtkApp::start loads the first window's page at once, while the others wait
  // until a configured window is shown, a window goes or a timer fires.
  config.windows = {login_window(), main_window(), notify_window()};
  config.capabilities = {main_capability()};
  config.updater.endpoint =
      "https://update.varnik.invalid/v1/common/updater/{{target}}/{{current_version}}";
  // The release signing key's public half (minisign); updates signed with anything else are
  // refused.
  config.updater.public_key =
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMzZGRjg4NTFBQTAyMDQ5NwpSV1NYQkFLcVVZai9O"
      "dnlBQkY1U3R4b3B5dy9JNGI2V2p0SlBsZ0xGalQvd0pOTmkvR240NU9aZwo=";
  config.api_base = "https://api.varnik.invalid/v1/";
  config.default_window_icon = app_icon();
  return config;
}

// Labels and permission names must match exactly, with no wildcards. With no capabilities the
// answer is false. The URL patterns in `http_scope` are not consulted here.
bool is_granted(const Config& config, std::string_view window_label, std::string_view permission) {
  return std::any_of(
      config.capabilities.begin(), config.capabilities.end(), [&](const Capability& c) {
        // Both tests look at the same capability: a label in one and a permission in another don't
        // add up to a grant.
        const bool covers =
            std::find(c.windows.begin(), c.windows.end(), window_label) != c.windows.end();
        return covers && std::find(c.permissions.begin(), c.permissions.end(), permission) !=
                             c.permissions.end();
      });
}

}  // namespace varnik::platform
