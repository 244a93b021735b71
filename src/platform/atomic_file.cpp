/*
 * Replaces a file in one step by filling a temporary file next to it and renaming that over the
 * target. The order is beside, any number of appends, then commit. The object owns the descriptor
 * and the temporary name: fd_ of -1 means nothing is open, an empty temp_ means nothing is left to
 * remove. Moves, discard and commit all keep to these two marks, so the destructor can run in any
 * state.
 */
#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/temporary_file.hpp"

namespace varnik::platform {
namespace {

// Bytes appended between two starts of the writeback of a large file.
constexpr std::uint64_t kWritebackStep = std::uint64_t{4} << 20;

std::string errno_text() {
  return std::strerror(errno);
}

// Flushing the folder makes the rename itself last through a crash. Its outcome is ignored, since
// the new file is already in place by then.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

Result<AtomicFile> AtomicFile::beside(const std::filesystem::path& target,
                                      std::optional<mode_t> mode) {
  if (!mode) {
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
      if (!S_ISREG(existing.st_mode)) return fail(target.string() + " is not a regular file");
      // The mask keeps the set-user-ID, set-group-ID and sticky bits along with the permissions.
      mode = existing.st_mode & 07777;
    } else {
      mode = 0644;
    }
  }
  // Only the owner reads the bytes before they are whole; the mode comes at commit.
  TemporaryFile temporary = create_temporary_beside(target, 0600);
  if (temporary.fd < 0) {
    return fail("cannot create a file in " + target.parent_path().string() + ": " +
                temporary.error.message());
  }
  return AtomicFile(target, temporary.path.string(), temporary.fd, *mode);
}

AtomicFile::AtomicFile(std::filesystem::path target, std::string temp, int fd, mode_t mode)
    : target_(std::move(target)), temp_(std::move(temp)), fd_(fd), mode_(mode) {}

// The source is left with no descriptor and no name, so its destructor cannot close or delete the
// file that now belongs to this object.
AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::exchange(other.temp_, {})),
      fd_(std::exchange(other.fd_, -1)),
      mode_(other.mode_),
      size_(other.size_),
      written_back_(other.written_back_) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    // This object's own unfinished file is dropped before the other is taken over; without the
    // self check a self-move would delete the file it is meant to keep.
    discard();
    target_ = std::move(other.target_);
    temp_ = std::exchange(other.temp_, {});
    fd_ = std::exchange(other.fd_, -1);
    mode_ = other.mode_;
    size_ = other.size_;
    written_back_ = other.written_back_;
  }
  return *this;
}

AtomicFile::~AtomicFile() {
  discard();
}

// Can be called repeatedly, and does nothing after a successful commit.
void AtomicFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

Status AtomicFile::append(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return fail("cannot write " + target_.string() + ": the file is closed");
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the bytes, so the loop goes on from `done`; an interrupted
    // call is simply repeated.
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write " + temp_ + ": " + errno_text());
    }
    done += static_cast<std::size_t>(n);
  }
  size_ += bytes.size();
  // Writeback starts while the bytes still arrive, so that the flush at commit has little left.
  if (size_ - written_back_ >= kWritebackStep) {
    (void)::sync_file_range(fd_, static_cast<off_t>(written_back_),
                            static_cast<off_t>(size_ - written_back_), SYNC_FILE_RANGE_WRITE);
    // The mark moves on even if the call failed, because the fsync in commit covers every byte.
    // With appends of 1 MiB, the fourth starts writeback of the first 4 MiB and the eighth that of
    // the next 4.
    written_back_ = size_;
  }
  return ok();
}

Status AtomicFile::append(std::string_view bytes) {
  return append(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Status AtomicFile::commit() {
  if (fd_ < 0) return fail("cannot write " + target_.string() + ": the file is closed");
  Status done = [&]() -> Status {
    // Unlike a mode given when a file is created, fchmod is not narrowed by the umask.
    if (::fchmod(fd_, mode_) != 0)
      return fail("cannot set the mode of " + temp_ + ": " + errno_text());
    // The flush must precede the rename, or a crash could leave the target's name on a file whose
    // bytes never reached the disk.
    if (::fsync(fd_) != 0) return fail("cannot flush " + temp_ + ": " + errno_text());
    // fd_ is cleared before the close, so that discard does not close the same number again after
    // a failure.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return fail("cannot close " + temp_ + ": " + errno_text());
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
      return fail("cannot replace " + target_.string() + ": " + errno_text());
    }
    // After the rename the temporary name is no longer ours to unlink.
    temp_.clear();
    return ok();
  }();
  if (!done) {
    discard();
    return done;
  }
  sync_folder(target_.parent_path());
  return ok();
}

Status write_file_atomically(const std::filesystem::path& target,
                             std::span<const std::uint8_t> bytes, std::optional<mode_t> mode) {
  Result<AtomicFile> file = AtomicFile::beside(target, mode);
  if (!file) return file.take_error();
  // Returning early destroys `file`, which removes the temporary one.
  if (Status s = file->append(bytes); !s) return s;
  return file->commit();
}

}  // namespace varnik::platform
