#include "platform/gtk/gtk_tray.hpp"

namespace varnik::platform::gtk {
namespace {

class NoTray final : public TrayHost {
 public:
  Result<std::shared_ptr<TrayIcon>> build(TrayIconConfig) override {
    return fail("no tray host in this build");
  }
  std::shared_ptr<TrayIcon> get(std::string_view) override { return nullptr; }
};

}  // namespace

std::unique_ptr<TrayHost> make_tray() {
  return std::make_unique<NoTray>();
}

}  // namespace varnik::platform::gtk
