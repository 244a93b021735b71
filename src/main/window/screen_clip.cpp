/*
 * Launches PowerShell with fixed arguments and answers JSON null once the process has started,
 * whatever the tool does afterwards.
 */
#include "main/window/screen_clip.hpp"

namespace varnik::shell {

std::vector<std::string> screen_clip_arguments() {
  return {"-Command", "Start-Process", "ms-screenclip:"};
}

Result<nlohmann::json> take_screenshot(platform::ProcessLauncher& processes) {
  if (Status started = processes.spawn(kPowerShell, screen_clip_arguments()); !started) {
    return started.take_error();
  }
  return nlohmann::json(nullptr);
}

}  // namespace varnik::shell
