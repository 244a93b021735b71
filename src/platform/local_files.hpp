#pragma once

// The local-file scheme `varnik-file://localhost/<percent-encoded absolute path>`: serves
// only regular files whose real path (after `..` and symbolic links are resolved) lies under
// the application data folder's `chat` directory, and only to GET requests.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace varnik::platform {

// An open file descriptor, closed when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

struct LocalFile {
  UniqueFd fd;
  std::uint64_t size = 0;
  std::string mime_type;
  std::filesystem::path real_path;
};

struct LocalFileRefusal {
  int status = 404;  // 403 outside the folder, 404 missing or not a file, 405 not GET
  std::string reason;
};

// Opens the file a request names. `url_path` is the URL's path ("/%2Fhome%2F…" or
// "/home/…"), `chat_dir` the folder files must lie under.
std::variant<LocalFile, LocalFileRefusal> open_local_file(const std::filesystem::path& chat_dir,
                                                          std::string_view method,
                                                          std::string_view url_path);

// Percent-decoding of a URL path; none for a malformed escape or an encoded NUL.
std::variant<std::string, LocalFileRefusal> percent_decode(std::string_view text);

}  // namespace varnik::platform
