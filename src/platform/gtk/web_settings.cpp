/*
 * Creates the settings for a web view and works out whether a window's view composites, which
 * decides their hardware acceleration policy.
 */
#include "platform/gtk/web_settings.hpp"

namespace varnik::platform::gtk {

GObjectPtr<WebKitSettings> new_web_settings(bool composited) {
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  // When compositing is wanted, WebKit's own default policy stays in force.
  if (!composited) {
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  return settings;
}

// Automation overrides the configuration: a window with composited = false still gets true under
// it.
bool composites(const WindowConfig& config, bool automation) {
  return config.composited || automation;
}

}  // namespace varnik::platform::gtk
