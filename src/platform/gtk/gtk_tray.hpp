#pragma once

#include <memory>

#include "platform/tray.hpp"

namespace varnik::platform::gtk {

std::unique_ptr<TrayHost> make_tray();

}  // namespace varnik::platform::gtk
