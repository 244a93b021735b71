#include "platform/gtk/gtk_dialogs.hpp"

namespace varnik::platform::gtk {
namespace {

class NoDialogs final : public Dialogs {
 public:
  Result<std::optional<std::filesystem::path>> save_file(const SaveDialogOptions&) override {
    return fail("dialogs not available");
  }
};

}  // namespace

std::unique_ptr<Dialogs> make_dialogs() {
  return std::make_unique<NoDialogs>();
}

}  // namespace varnik::platform::gtk
