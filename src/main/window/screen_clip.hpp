#pragma once

// The screen clip: PowerShell, started by its absolute system path, opens the system's
// screen-clip tool through its `ms-screenclip:` address; the command does not wait for it.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process.hpp"
#include "runtime/result.hpp"

namespace varnik::shell {

// Never looked up on the search path: a program of that name elsewhere is not started.
inline constexpr const char* kPowerShell =
    R"(C:\Windows\System32\WindowsPowerShell\v1.0\powershell.exe)";

std::vector<std::string> screen_clip_arguments();

// Starts the tool; the start failure's text as the error.
Result<nlohmann::json> take_screenshot(platform::ProcessLauncher& processes);

}  // namespace varnik::shell
