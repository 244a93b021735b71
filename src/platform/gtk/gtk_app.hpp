#pragma once

// The GTK3 + WebKitGTK backend: the real program on Linux.

#include "platform/app.hpp"
#include "platform/config.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"

namespace varnik::platform::gtk {

// Builds the configured windows (hidden), starts the plug-ins and the set-up step and runs
// the GTK main loop until the application exits; the exit code. A later launch hands its
// arguments to the running instance and ends with 0, or with 1 when that instance does not
// take them in time.
Result<int> run(AppParts parts, Config config, runtime::Runtime& runtime, int argc, char** argv);

}  // namespace varnik::platform::gtk
