#include "platform/gtk/gtk_clipboard.hpp"

namespace varnik::platform::gtk {
namespace {

class NoClipboard final : public Clipboard {
 public:
  Status set_image(const RgbaImage&) override { return fail("clipboard not available"); }
};

}  // namespace

std::unique_ptr<Clipboard> make_clipboard() {
  return std::make_unique<NoClipboard>();
}

}  // namespace varnik::platform::gtk
