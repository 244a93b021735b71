#include "platform/gtk/gtk_notifier.hpp"

namespace varnik::platform::gtk {
namespace {

class NoNotifier final : public Notifier {
 public:
  Status notify(const std::string&, const std::string&) override {
    return fail("notifications not available");
  }
};

}  // namespace

std::unique_ptr<Notifier> make_notifier() {
  return std::make_unique<NoNotifier>();
}

}  // namespace varnik::platform::gtk
