#pragma once

// The built-in configuration: product, version, identifier, the configured windows, the one
// capability and the updater's settings.

#include <optional>
#include <string>
#include <vector>

#include "platform/tray.hpp"  // RgbaImage

namespace varnik::platform {

struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

// Everything a window is built from, for configured windows and for windows built at run time.
struct WindowConfig {
  std::string label;
  // The application page and its optional route, e.g. "index.html" or "index.html#/login".
  std::string url = "index.html";
  std::string title;
  LogicalSize size{800, 600};
  std::optional<LogicalSize> min_size;
  std::optional<LogicalSize> max_size;
  bool centered = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = false;
  bool focused = true;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool shadow = true;
  bool file_drop = true;  // the framework handles dropped files itself
  bool fullscreen = false;
  bool maximized = false;
  bool visible = false;
  // Whether WebKit composites the web view's page (through GL, in its web process); a window
  // whose page is a few still elements draws it in software and starts sooner.
  bool composited = true;
};

// Grants of one capability, as "<area>:<operation>" permission names, e.g. "window:show",
// "http:fetch", "updater:check". `http_scope` lists the URL patterns the HTTP client may fetch.
struct Capability {
  std::string identifier;
  std::string description;
  std::vector<std::string> windows;
  std::vector<std::string> permissions;
  std::vector<std::string> http_scope;
};

struct UpdaterConfig {
  // With {{target}} and {{current_version}} placeholders.
  std::string endpoint;
  // minisign public key, as the two-line text minisign writes (base64 of the whole file).
  std::string public_key;
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  std::vector<Capability> capabilities;
  UpdaterConfig updater;
  // The chat service's REST base URL (ends in "/v1/"); VARNIK_API_BASE overrides it.
  std::string api_base;
  // The local gateway's bearer token when nothing else sets one (a build setting of the
  // gateway), handed to every page so that its settings screen shows the same default.
  std::string gateway_default_token;
  // The application's default window icon; the tray shows it too.
  std::optional<RgbaImage> default_window_icon;
};

// The configuration compiled into the program.
Config builtin_config();

// True when a capability that covers `window_label` grants `permission`.
bool is_granted(const Config& config, std::string_view window_label, std::string_view permission);

}  // namespace varnik::platform
