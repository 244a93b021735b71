#include "platform/posix_process.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace varnik::platform {
namespace {

// The display text of a failed start: "No such file or directory (os error 2)".
std::string os_error_text(int code) {
  return std::generic_category().message(code) + " (os error " + std::to_string(code) + ")";
}

// Owns the spawn attributes and file actions for one start.
class SpawnSetup {
 public:
  SpawnSetup() {
    actions_ok_ = posix_spawn_file_actions_init(&actions_) == 0;
    attributes_ok_ = posix_spawnattr_init(&attributes_) == 0;
  }
  ~SpawnSetup() {
    if (actions_ok_) posix_spawn_file_actions_destroy(&actions_);
    if (attributes_ok_) posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // The child starts like a freshly created process: the standard streams are inherited,
  // every other descriptor of ours (listening sockets, the store's files) stays behind, no
  // signal is blocked and SIGPIPE has its default action.
  int prepare() {
    if (!actions_ok_ || !attributes_ok_) return ENOMEM;
    if (const int rc = posix_spawn_file_actions_addclosefrom_np(&actions_, 3); rc != 0) return rc;
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    if (const int rc = posix_spawnattr_setsigmask(&attributes_, &none); rc != 0) return rc;
    if (const int rc = posix_spawnattr_setsigdefault(&attributes_, &defaults); rc != 0) return rc;
    return posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  bool actions_ok_ = false;
  bool attributes_ok_ = false;
};

// Collects the child's exit status once it ends, so that it leaves no zombie behind; its
// status is not looked at.
void reap_later(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread for the reaper: the child runs all the same and is collected at our exit.
  }
}

class PosixProcesses final : public ProcessLauncher {
 public:
  Status spawn(const std::filesystem::path& program,
               const std::vector<std::string>& arguments) override {
    if (!program.is_absolute()) {
      return fail("program path is not absolute: " + program.string());
    }
    std::string path = program.string();
    std::vector<std::string> owned;
    owned.reserve(arguments.size() + 1);
    owned.push_back(path);
    owned.insert(owned.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(owned.size() + 1);
    for (std::string& argument : owned) argv.push_back(argument.data());
    argv.push_back(nullptr);

    SpawnSetup setup;
    if (const int rc = setup.prepare(); rc != 0) return fail(os_error_text(rc));
    pid_t pid = 0;
    // posix_spawn, not posix_spawnp: the program is never looked up on the search path.
    const int rc = ::posix_spawn(&pid, path.c_str(), setup.actions(), setup.attributes(),
                                 argv.data(), environ);
    if (rc != 0) return fail(os_error_text(rc));
    reap_later(pid);
    return ok();
  }
};

}  // namespace

std::unique_ptr<ProcessLauncher> make_posix_process_launcher() {
  return std::make_unique<PosixProcesses>();
}

}  // namespace varnik::platform
