/*
 * Reads whole files, replaces files atomically and clears up after unfinished writes. A write
 * fills a temporary file, syncs it, closes it and only then renames it over the target; a failure
 * at one of these steps unlinks the temporary and leaves the target as it was. If the process dies
 * in between, the leftover is recognised by is_temporary_name and removed by
 * remove_stale_temporaries once it is old enough.
 */
#include "image_cache/file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "platform/temporary_file.hpp"

namespace varnik::image_cache {
namespace {

// Sole owner of a descriptor, closed on every way out of a scope. A negative value means none and
// is not closed.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Gives up ownership, so the caller can close the descriptor itself and see the result.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

Error os_error(int error_number) {
  return fail(os_error_text(error_number));
}

}  // namespace

std::string os_error_text(int error_number) {
  return fmt::format("{} (os error {})", std::strerror(error_number), error_number);
}

bool is_temporary_name(std::string_view name) {
  if (platform::is_temporary_file_name(name)) return true;
  // The form before: "." + the target's name + "." + 8 hex digits + ".tmp", which unfinished
  // writes of earlier versions may have left.
  constexpr std::string_view kSuffix = ".tmp";
  constexpr std::size_t kHexDigits = 8;
  // The shortest match is 15 characters, as in ".a.0123abcd.tmp". The check also keeps the index
  // arithmetic below in range: there rest is ".a.0123abcd", its last 8 characters are the digits,
  // and the dot before them is at 11 - 8 - 1 = 2.
  if (name.size() < 1 + 1 + 1 + kHexDigits + kSuffix.size()) return false;
  if (name.front() != '.' || !name.ends_with(kSuffix)) return false;
  const std::string_view rest = name.substr(0, name.size() - kSuffix.size());
  const std::string_view hex = rest.substr(rest.size() - kHexDigits);
  if (rest[rest.size() - kHexDigits - 1] != '.') return false;
  return std::all_of(hex.begin(), hex.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::size_t remove_stale_temporaries(const std::filesystem::path& folder,
                                     std::filesystem::file_time_type older_than) {
  std::size_t removed = 0;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return 0;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
    const std::filesystem::path& file = it->path();
    if (!is_temporary_name(file.filename().string())) continue;
    std::error_code ignored;
    // symlink_status does not follow links, so links and folders with a matching name are left
    // alone.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ignored))) continue;
    const auto written = std::filesystem::last_write_time(file, ignored);
    // A file whose time cannot be read is kept, as it may belong to a write still under way.
    if (ignored || written >= older_than) continue;
    if (::unlink(file.c_str()) == 0) ++removed;
  }
  return removed;
}

Status write_file_atomic(const std::filesystem::path& path, Bytes bytes) {
  platform::TemporaryFile created = platform::create_temporary_beside(path, 0644);
  if (created.fd < 0) return os_error(created.error.value());
  const std::filesystem::path temporary = std::move(created.path);
  Fd fd(created.fd);
  std::size_t written = 0;
  while (written < bytes.size()) {
    // write may take fewer bytes than offered, so the loop goes on from the count reached. Empty
    // input skips it and yields an empty file.
    const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because unlink can overwrite errno.
      const int error_number = errno;
      ::unlink(temporary.c_str());
      return os_error(error_number);
    }
    written += static_cast<std::size_t>(n);
  }
  // The bytes reach the disk before the name does: after a power loss the file is either
  // whole under its name or not there at all, never an empty or cut file that a later call
  // would take for the cached one.
  int synced = 0;
  do {
    synced = ::fsync(fd.get());
  } while (synced != 0 && errno == EINTR);
  if (synced != 0) {
    const int error_number = errno;
    ::unlink(temporary.c_str());
    return os_error(error_number);
  }
  // close can report a write error too, so it is checked before the rename. The descriptor is
  // released beforehand, or the destructor would close the number a second time.
  if (::close(fd.release()) != 0) {
    const int error_number = errno;
    ::unlink(temporary.c_str());
    return os_error(error_number);
  }
  // Both names are in one folder and so on one file system, which lets rename replace an existing
  // target in a single step.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error_number = errno;
    ::unlink(temporary.c_str());
    return os_error(error_number);
  }
  return ok();
}

Result<ByteBuffer> read_whole_file(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return os_error(errno);
  ByteBuffer bytes;
  std::uint8_t chunk[65536];
  // Reads until end of file without relying on a size asked for in advance. An error drops what
  // was read so far; a folder, for instance, can be opened but fails at the first read.
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error(errno);
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

}  // namespace varnik::image_cache
