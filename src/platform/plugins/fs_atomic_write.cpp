/*
 * Replaces a file so that its path shows either the old content or the new, never a mix. The bytes
 * go to a temporary file beside the target, which is flushed and then renamed over it. TempFile's
 * steps must run in the order create, write_all, finish, rename_to; a failure returns early, and
 * the destructor removes what is left.
 */
#include "platform/plugins/fs_atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace varnik::platform {
namespace {

std::string errno_text() {
  return std::strerror(errno);
}

// Owns the temporary file until it is renamed into place.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  // A negative fd_ and an empty path_ mean there is nothing to release.
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  Status create(const std::filesystem::path& target) {
    // Same folder as the target, because rename can't cross file systems: "/d/a.txt" gives
    // "/d/.a.txt.XXXXXX".
    std::string pattern =
        (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkostemp writes the final name over the X's, so it needs a writable, null-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) {
      return fail("cannot create a file in " + target.parent_path().string() + ": " + errno_text());
    }
    path_ = name.data();
    return ok();
  }

  Status write_all(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      // A write may take fewer bytes than asked: after 4 of 10, the next starts at byte 4 with 6
      // left.
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail("cannot write " + path_ + ": " + errno_text());
      }
      done += static_cast<std::size_t>(n);
    }
    return ok();
  }

  Status finish(mode_t mode) {
    // mkostemp creates the file for its owner only; fchmod sets the exact mode, unaffected by the
    // umask.
    if (::fchmod(fd_, mode) != 0)
      return fail("cannot set the mode of " + path_ + ": " + errno_text());
    if (::fsync(fd_) != 0) return fail("cannot flush " + path_ + ": " + errno_text());
    const int fd = fd_;
    // Cleared before the close, so the destructor can't close the same number twice, even on
    // failure.
    fd_ = -1;
    if (::close(fd) != 0) return fail("cannot close " + path_ + ": " + errno_text());
    return ok();
  }

  Status rename_to(const std::filesystem::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) {
      return fail("cannot replace " + target.string() + ": " + errno_text());
    }
    // The temporary name is gone now; an empty path_ keeps the destructor from unlinking it.
    path_.clear();
    return ok();
  }

 private:
  int fd_ = -1;
  std::string path_;
};

// Flushes the folder's entry for the rename; errors are ignored because the new file is already in
// place.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

Status write_file_atomically(const std::filesystem::path& target,
                             std::span<const std::uint8_t> bytes, std::optional<mode_t> mode) {
  if (!mode) {
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
      if (!S_ISREG(existing.st_mode)) return fail(target.string() + " is not a regular file");
      // Keeps the permission bits of the file being replaced, without its type bits.
      mode = existing.st_mode & 07777;
    } else {
      mode = 0644;
    }
  }
  TempFile temp;
  if (Status s = temp.create(target); !s) return s;
  if (Status s = temp.write_all(bytes); !s) return s;
  if (Status s = temp.finish(*mode); !s) return s;
  if (Status s = temp.rename_to(target); !s) return s;
  sync_folder(target.parent_path());
  return ok();
}

}  // namespace varnik::platform
