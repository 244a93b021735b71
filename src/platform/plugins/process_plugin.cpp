/*
 * Restarts the program by way of a small shell process. The current command line is read back from
 * `/proc`, wrapped in a script that waits for this process to end, and spawned; only after a
 * successful spawn is the reply resolved and the exit requested. If either earlier step fails, the
 * reply is rejected and the program keeps running.
 */
#include "platform/plugins/process_plugin.hpp"

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "log/log.hpp"
#include "platform/app.hpp"
#include "platform/plugins/updater_installer.hpp"

namespace varnik::platform {

Result<CommandLine> current_command_line() {
  Result<std::filesystem::path> program = running_executable();
  if (!program) return program.take_error();
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  if (!in) return fail("cannot read the program's arguments");
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CommandLine command{*program, {}};
  std::size_t start = 0;
  bool first = true;
  // Each argument ends in a NUL byte, and the first piece is the program's own name, which is
  // dropped. Empty arguments are kept: `app\0-x\0\0` yields `-x` and an empty string.
  while (start < raw.size()) {
    std::size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    if (!first) command.arguments.push_back(raw.substr(start, end - start));
    first = false;
    start = end + 1;
  }
  return command;
}

CommandLine relaunch_after_exit(const CommandLine& command, long pid) {
  // The arguments travel as the shell's positional parameters, never as script text.
  static constexpr const char* kScript =
      "pid=$1; shift; i=0; "
      "while [ \"$i\" -lt 100 ] && kill -0 \"$pid\" 2>/dev/null; do sleep 0.1; i=$((i+1)); done; "
      "exec \"$@\"";
  // The word after the script becomes `$0`, so the pid is `$1`; after `shift`, `$@` is the program
  // with its arguments. `kill -0` sends no signal and merely probes the pid. 100 rounds of 0.1 s
  // give the ten-second limit, after which the program is started regardless.
  CommandLine launch{
      "/bin/sh", {"-c", kScript, "varnik-relaunch", std::to_string(pid), command.program.string()}};
  launch.arguments.insert(launch.arguments.end(), command.arguments.begin(),
                          command.arguments.end());
  return launch;
}

void ProcessPlugin::call(App& app, std::string_view operation, const nlohmann::json& args,
                         std::string_view window_label, Reply reply) {
  if (operation != "relaunch") {
    Plugin::call(app, operation, args, window_label, std::move(reply));
    return;
  }
  Result<CommandLine> command = current_command_line();
  if (!command) {
    reply.reject("relaunch failed: " + command.error());
    return;
  }
  const CommandLine launch = relaunch_after_exit(*command, static_cast<long>(::getpid()));
  if (Status spawned = app.processes().spawn(launch.program, launch.arguments); !spawned) {
    reply.reject("relaunch failed: " + spawned.error());
    return;
  }
  log::info(log::kShell, "重新启动应用");
  reply.resolve(nullptr);
  app.exit(0);
}

}  // namespace varnik::platform
