// Notifications go through the application's notifier; without a notification service a
// notify is a clear error, never a crash.

#include <gtest/gtest.h>

#include "platform/plugins/notification_plugin.hpp"
#include "plugins/plugin_harness.hpp"

namespace varnik::platform {
namespace {

using test::PluginHarness;

// The tests call a harness that holds just the notification plugin and compare its answers. Where
// a notification should be shown, they also read the application's operation log, which proves
// that the call reached the notifier. A scripted failure of the notifier has to come back as an
// error answer.
std::unique_ptr<PluginHarness> notification_only() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<NotificationPlugin>());
  return std::make_unique<PluginHarness>(std::move(plugins));
}

TEST(NotificationPlugin, PermissionIsGranted) {
  auto h = notification_only();
  auto granted = h->call("notification", "is_permission_granted");
  ASSERT_TRUE(granted && granted->ok);
  EXPECT_EQ(granted->value, true);
  auto requested = h->call("notification", "request_permission");
  ASSERT_TRUE(requested && requested->ok);
  // The request answers with a word, while the query above answers with a boolean.
  EXPECT_EQ(requested->value, "granted");
}

TEST(NotificationPlugin, NotifyGoesThroughTheNotifier) {
  auto h = notification_only();
  auto shown = h->call("notification", "notify", {{"title", "新消息"}, {"body", "你好"}});
  ASSERT_TRUE(shown && shown->ok) << (shown ? shown->value.dump() : "");
  EXPECT_TRUE(shown->value.is_null());
  ASSERT_TRUE(h->call("notification", "notify", {{"title", "only title"}})->ok);
  // The body is optional: without it the second entry ends right after the separator. Both calls
  // are logged in order.
  EXPECT_EQ(h->app().operations(), (std::vector<std::string>{"notifier.notify 新消息 | 你好",
                                                             "notifier.notify only title | "}));
}

TEST(NotificationPlugin, FailuresAndBadArgumentsAreErrors) {
  auto h = notification_only();
  h->app().set_failure("notifier.notify", "notification failed: no notification service");
  auto failed = h->call("notification", "notify", {{"title", "t"}});
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->ok);
  // The notifier's message reaches the page unchanged, without a prefix.
  EXPECT_EQ(failed->value, "notification failed: no notification service");

  // The title is required even when a body is given, and the error names the absent field.
  auto no_title = h->call("notification", "notify", {{"body", "b"}});
  ASSERT_TRUE(no_title);
  EXPECT_EQ(no_title->value, "invalid args for notification.notify: missing field `title`");
  // A number is refused as a title, not converted to text.
  auto wrong_type = h->call("notification", "notify", {{"title", 5}});
  ASSERT_TRUE(wrong_type);
  EXPECT_FALSE(wrong_type->ok);
}

}  // namespace
}  // namespace varnik::platform
