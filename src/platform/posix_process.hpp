#pragma once

#include <memory>

#include "platform/process.hpp"

namespace varnik::platform {

// Starts programs with posix_spawn, by absolute path, without waiting for them.
std::unique_ptr<ProcessLauncher> make_posix_process_launcher();

}  // namespace varnik::platform
