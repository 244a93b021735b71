// The web views' settings, and which windows draw their pages without compositing: the login
// window, except under automation (the settings' case on a real display; skipped without one).

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/config.hpp"
#include "platform/gtk/web_settings.hpp"

namespace varnik::platform::gtk {
namespace {

// Checks the compositing choice in two halves: composites() decides per window and automation
// flag, and new_web_settings() turns such a flag into a WebKit acceleration policy. The lookup
// here returns a reference into the given config, which must outlive it; the case table copies the
// windows it gets.
const WindowConfig& configured(const Config& config, std::string_view label) {
  for (const WindowConfig& window : config.windows) {
    if (window.label == label) return window;
  }
  // Falling back to a default window would hide a missing label, since a default one composites
  // just as "main" must.
  throw std::runtime_error("no window " + std::string(label));
}

TEST(WebSettingsTest, OnlyTheLoginWindowDrawsWithoutCompositingAndNotUnderAutomation) {
  const Config config = builtin_config();
  struct Case {
    WindowConfig window;
    bool composited;
  };
  const Case cases[] = {
      {configured(config, "login"), false},
      {configured(config, "main"), true},
      {configured(config, "notify"), true},
      {WindowConfig{}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(composites(c.window, false), c.composited) << c.window.label;
    // Automation overrides the window's own answer: "login" goes from false to true, the others
    // stay true.
    EXPECT_TRUE(composites(c.window, true)) << c.window.label;
  }
}

TEST(WebSettingsTest, ASoftwareViewDiffersOnlyInItsCompositing) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  const GObjectPtr<WebKitSettings> composited = new_web_settings(true);
  const GObjectPtr<WebKitSettings> software = new_web_settings(false);
  EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(software.get()),
            WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Only NEVER is ruled out, so the test doesn't tie composited views to one particular policy.
  EXPECT_NE(webkit_settings_get_hardware_acceleration_policy(composited.get()),
            WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  for (WebKitSettings* settings : {composited.get(), software.get()}) {
    EXPECT_TRUE(webkit_settings_get_enable_developer_extras(settings));
    EXPECT_FALSE(webkit_settings_get_javascript_can_open_windows_automatically(settings));
  }
}

}  // namespace
}  // namespace varnik::platform::gtk
