/*
 * Answers the page's permission questions with fixed values and passes `notify` on to the
 * application's notifier. Everything happens within the call, so the reply is settled before
 * `call` returns, and any other operation is left to the base class.
 */
#include "platform/plugins/notification_plugin.hpp"

#include "platform/app.hpp"
#include "platform/args.hpp"

namespace varnik::platform {

void NotificationPlugin::call(App& app, std::string_view operation, const nlohmann::json& args,
                              std::string_view window_label, Reply reply) {
  if (operation == "is_permission_granted") {
    reply.resolve(true);
  } else if (operation == "request_permission") {
    reply.resolve("granted");
  } else if (operation == "notify") {
    Result<args::RecordFields> fields = args::RecordFields::open(args, "NotifyOptions", 2);
    // An error from opening the record is carried into `title`, so `fields` may be dereferenced
    // once the check below has passed.
    Result<std::string> title = fields ? fields->take<std::string>("title") : fields.take_error();
    if (!title) {
      reply.reject("invalid args for notification.notify: " + title.error());
      return;
    }
    Result<std::optional<std::string>> body = fields->take<std::optional<std::string>>("body");
    if (!body) {
      reply.reject("invalid args for notification.notify: " + body.error());
      return;
    }
    // Main thread: the system's notification service is driven from there.
    if (Status shown = app.notifier().notify(*title, body->value_or("")); !shown) {
      reply.reject(shown.error());
      return;
    }
    reply.resolve(nullptr);
  } else {
    Plugin::call(app, operation, args, window_label, std::move(reply));
  }
}

}  // namespace varnik::platform
