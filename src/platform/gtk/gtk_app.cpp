#include "platform/gtk/gtk_app.hpp"

namespace varnik::platform::gtk {

Result<int> run(AppParts, Config, runtime::Runtime&, int, char**) {
  return fail("the GTK backend is not built yet");
}

}  // namespace varnik::platform::gtk
