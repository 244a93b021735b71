#pragma once

#include <string>

#include "platform/config.hpp"

namespace varnik::shell {

// A login window built again at run time: 320 by 420, centred, fixed size, no frame, on `url`.
platform::WindowConfig runtime_login_window(std::string url);

// The live-stream window on `url`: 960 by 600 (at least 480 by 300), centred, resizable, with
// the system's frame.
platform::WindowConfig live_window(std::string url, std::string title);

}  // namespace varnik::shell
