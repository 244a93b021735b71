#pragma once

#include "platform/app.hpp"
#include "runtime/result.hpp"

namespace varnik::tray {

// Builds the tray icon "main-tray" with its menu and handlers. Main thread.
Status setup_tray(platform::App& app);

}  // namespace varnik::tray
