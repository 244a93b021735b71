/*
 * Writes update bytes over an executable, either at a path given on construction or at the running
 * program's own path, looked up when install is called. Both installers end in install_over, which
 * checks the bytes and the existing file before it hands the write to write_file_atomically.
 * Failures in these steps come back as a Status under one common prefix.
 */
#include "platform/plugins/updater_installer.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/atomic_file.hpp"

namespace varnik::platform {
namespace {

Error cannot_install(const std::string& reason) {
  return fail("cannot install the update: " + reason);
}

Status install_over(const std::filesystem::path& target, std::span<const std::uint8_t> artifact) {
  if (artifact.empty()) return cannot_install("the downloaded file is empty");
  struct stat existing {};
  if (::stat(target.c_str(), &existing) != 0) {
    return cannot_install(target.string() + ": " + std::strerror(errno));
  }
  // stat follows symbolic links, so a link to a regular file passes, while a directory or a device
  // is refused.
  if (!S_ISREG(existing.st_mode)) {
    return cannot_install(target.string() + " is not a regular file");
  }
  // The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits:
  // 0100755 becomes 0755.
  Status written = write_file_atomically(target, artifact, existing.st_mode & 07777);
  if (!written) return cannot_install(written.error());
  return ok();
}

class ExecutableReplacer final : public UpdateInstaller {
 public:
  explicit ExecutableReplacer(std::filesystem::path target) : target_(std::move(target)) {}
  Status install(std::span<const std::uint8_t> artifact) override {
    return install_over(target_, artifact);
  }

 private:
  std::filesystem::path target_;
};

class RunningExecutableInstaller final : public UpdateInstaller {
 public:
  Status install(std::span<const std::uint8_t> artifact) override {
#if defined(__linux__)
    Result<std::filesystem::path> target = running_executable();
    if (!target) return cannot_install(target.error());
    return install_over(*target, artifact);
#else
    (void)artifact;
    return cannot_install("installing updates is not supported on this system");
#endif
  }
};

}  // namespace

Result<std::filesystem::path> running_executable() {
  std::error_code ec;
  std::filesystem::path link = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("cannot find the running program: " + ec.message());
  std::string text = link.string();
  constexpr std::string_view kDeleted = " (deleted)";
  // "/opt/app (deleted)" becomes "/opt/app". A text that is nothing but the suffix is left as it
  // is and then refused below, since it has no leading slash.
  if (text.size() > kDeleted.size() && text.ends_with(kDeleted)) {
    text.resize(text.size() - kDeleted.size());
  }
  if (text.empty() || text.front() != '/') return fail("cannot find the running program");
  return std::filesystem::path(text);
}

std::unique_ptr<UpdateInstaller> make_executable_replacer(std::filesystem::path target) {
  return std::make_unique<ExecutableReplacer>(std::move(target));
}

std::unique_ptr<UpdateInstaller> make_running_executable_installer() {
  return std::make_unique<RunningExecutableInstaller>();
}

}  // namespace varnik::platform
