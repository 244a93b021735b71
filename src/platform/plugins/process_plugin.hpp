#pragma once

// The process plug-in: "relaunch" starts the program again (the same executable with the
// same arguments) and exits this instance with code 0.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/plugin.hpp"
#include "runtime/result.hpp"

namespace varnik::platform {

struct CommandLine {
  std::filesystem::path program;
  std::vector<std::string> arguments;  // without the program's own name
};

// This process's executable (/proc/self/exe) and arguments (/proc/self/cmdline).
Result<CommandLine> current_command_line();

// The launch that relaunches `command` once the process `pid` has ended (waiting at most ten
// seconds), so that the new instance does not find this one still holding the
// single-instance lock and hand itself over to it.
CommandLine relaunch_after_exit(const CommandLine& command, long pid);

class ProcessPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "process"; }
  void call(App& app, std::string_view operation, const nlohmann::json& args,
            std::string_view window_label, Reply reply) override;
};

}  // namespace varnik::platform
