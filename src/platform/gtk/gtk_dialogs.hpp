#pragma once

#include <memory>

#include "platform/dialog.hpp"

namespace varnik::platform::gtk {

// The system dialogs; an automation session with VARNIK_TEST_SAVE_DIALOG set gets the scripted
// save dialog instead (platform/scripted_dialogs.hpp).
std::unique_ptr<Dialogs> make_dialogs(bool automation);

}  // namespace varnik::platform::gtk
