/*
 * Runs a command-line tool as a child process with its standard streams redirected, and looks
 * through PATH for a tool by name. run_tool() blocks until the child ends and times it from spawn
 * to exit. The cases ask have_tool() first, so a missing command leaves a row without a reference
 * and does not fail the run.
 */
#include "tools.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

extern char** environ;

namespace varnik::bench {

ToolRun run_tool(const std::vector<std::string>& argv, const ToolIo& io) {
  ToolRun run;
  if (argv.empty()) return run;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  // posix_spawnp() finds the end of the list by this null entry. The other pointers borrow from
  // argv's strings.
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, io.in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, io.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The tools' own messages (curl's progress meter under --parallel) stay out of the table;
  // their exit codes are checked instead.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return run;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.elapsed = std::chrono::steady_clock::now() - start;
  // A child ended by a signal has no exit status, so exit_code keeps its initial value.
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

bool have_tool(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::stringstream folders(path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (folder.empty()) continue;
    if (access((std::filesystem::path(folder) / name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace varnik::bench
