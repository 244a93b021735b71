// Relaunch starts the same program with the same arguments once this instance has gone,
// then exits.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/plugins/process_plugin.hpp"
#include "plugins/minisign_tool.hpp"
#include "plugins/plugin_harness.hpp"

namespace varnik::platform {
namespace {

using test::PluginHarness;

std::unique_ptr<PluginHarness> process_only() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<ProcessPlugin>());
  return std::make_unique<PluginHarness>(std::move(plugins));
}

TEST(ProcessPlugin, CurrentCommandLineIsThisProgram) {
  Result<CommandLine> command = current_command_line();
  ASSERT_TRUE(command) << command.error();
  EXPECT_TRUE(command->program.is_absolute());
  EXPECT_EQ(command->program.filename(), "plugins_test");
}

TEST(ProcessPlugin, RelaunchSpawnsThenExits) {
  auto h = process_only();
  auto answer = h->call("process", "relaunch");
  ASSERT_TRUE(answer && answer->ok);
  // The answer goes out just before the exit is asked for: wait for the exit to be recorded.
  for (int i = 0; i < 500 && !h->app().exit_code(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::vector<std::string> ops = h->app().operations();
  ASSERT_EQ(ops.size(), 2u);
  const std::string exe = current_command_line()->program.string();
  EXPECT_EQ(ops[0].rfind("process.spawn /bin/sh -c ", 0), 0u) << ops[0];
  EXPECT_NE(ops[0].find(" varnik-relaunch " + std::to_string(::getpid()) + " " + exe),
            std::string::npos)
      << ops[0];
  EXPECT_EQ(ops[1], "app.exit 0");
  EXPECT_EQ(h->app().exit_code(), 0);
}

TEST(ProcessPlugin, FailedSpawnDoesNotExit) {
  auto h = process_only();
  h->app().set_failure("process.spawn", "process launch not available");
  auto answer = h->call("process", "relaunch");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->value, "relaunch failed: process launch not available");
  EXPECT_FALSE(h->app().exit_code());
}

TEST(ProcessPlugin, RelaunchScriptWaitsForTheOldProcessAndKeepsArguments) {
  // Run the relaunch line for real against a process that is already gone: the new program
  // receives exactly the old arguments, spaces and quotes included.
  test::TempDir dir;
  const std::filesystem::path out = dir.path() / "args.txt";
  const CommandLine printer{
      "/bin/sh",
      {"-c", "printf '%s\\n' \"$@\" > \"$0\"", out.string(), "a b", "it's", "$HOME", "--flag"}};
  const CommandLine launch = relaunch_after_exit(printer, 999999999);
  std::string line = launch.program.string();
  for (const std::string& a : launch.arguments) {
    std::string q = "'";
    for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += " " + q + "'";
  }
  ASSERT_EQ(test::run_shell(line), 0);
  EXPECT_EQ(test::read_text(out), "a b\nit's\n$HOME\n--flag\n");
}

}  // namespace
}  // namespace varnik::platform
