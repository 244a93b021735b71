/*
 * Shows desktop notifications through libnotify, which is started by the first notify call and
 * shut down with the notifier. Failures to start, create or show are returned as error values.
 */
#include "platform/gtk/gtk_notifier.hpp"

#include <libnotify/notify.h>

namespace varnik::platform::gtk {
namespace {

struct GObjectDeleter {
  void operator()(gpointer p) const { g_object_unref(p); }
};

// unique_ptr skips its deleter for null, so g_error_free gets only real errors.
struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};

class LibnotifyNotifier final : public Notifier {
 public:
  explicit LibnotifyNotifier(std::string app_name) : app_name_(std::move(app_name)) {}
  LibnotifyNotifier(const LibnotifyNotifier&) = delete;
  LibnotifyNotifier& operator=(const LibnotifyNotifier&) = delete;
  ~LibnotifyNotifier() override {
    // Shutdown is paired with a successful start; a notifier that never started libnotify leaves
    // it alone.
    if (initialized_) notify_uninit();
  }

  Status notify(const std::string& title, const std::string& body) override {
    if (!initialized_) {
      // A failed start leaves initialized_ false, so the next notify tries again.
      if (!notify_init(app_name_.c_str()))
        return fail("notification failed: libnotify did not start");
      initialized_ = true;
    }
    std::unique_ptr<NotifyNotification, GObjectDeleter> notification(
        notify_notification_new(title.c_str(), body.empty() ? nullptr : body.c_str(), nullptr));
    if (!notification) return fail("notification failed: cannot create the notification");
    GError* raw_error = nullptr;
    if (!notify_notification_show(notification.get(), &raw_error)) {
      // Takes ownership of the error so that it is freed after its message is copied; a failure
      // that sets no error gets the fallback text.
      std::unique_ptr<GError, GErrorDeleter> error(raw_error);
      return fail(std::string("notification failed: ") +
                  (error ? error->message : "no notification service"));
    }
    return ok();
  }

 private:
  std::string app_name_;
  bool initialized_ = false;  // main thread only
};

}  // namespace

std::unique_ptr<Notifier> make_notifier(std::string app_name) {
  return std::make_unique<LibnotifyNotifier>(std::move(app_name));
}

}  // namespace varnik::platform::gtk
