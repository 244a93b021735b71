/*
 * Two window configurations are filled in here for a caller to build; nothing is opened.
 */
#include "main/window/login_window.hpp"

namespace varnik::shell {

platform::WindowConfig runtime_login_window(std::string url) {
  platform::WindowConfig config;
  // The label is the key get_window("login") searches by, so changing it here alone would break
  // the switching and delayed destruction.
  config.label = "login";
  config.url = std::move(url);
  config.title = "Varnik - 登录";
  config.size = {320, 420};
  config.resizable = false;
  config.decorations = false;
  config.centered = true;
  config.composited = false;
  return config;
}

platform::WindowConfig live_window(std::string url, std::string title) {
  platform::WindowConfig config;
  // open_live_window finds and reuses an existing window by this label.
  config.label = "live";
  config.url = std::move(url);
  config.title = std::move(title);
  config.size = {960, 600};
  config.min_size = platform::LogicalSize{480, 300};
  config.resizable = true;
  config.decorations = true;
  config.centered = true;
  return config;
}

}  // namespace varnik::shell
