#pragma once

namespace varnik::shell {

// The program entry: prints the start line, registers the plug-ins in their order, the command
// dispatcher and the set-up step, and runs the application until it ends. The exit code.
int run_app(int argc, char** argv);

}  // namespace varnik::shell
