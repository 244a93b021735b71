#pragma once

#include <memory>

#include "platform/dialog.hpp"

namespace varnik::platform::gtk {

std::unique_ptr<Dialogs> make_dialogs();

}  // namespace varnik::platform::gtk
