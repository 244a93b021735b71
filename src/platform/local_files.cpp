/*
 * Turns a request's URL path into an open descriptor with its size and MIME type, or into a
 * refusal with an HTTP status. open_local_file checks the method, decodes the path, resolves both
 * the folder and the file, and compares them before it opens anything. The comparison looks only
 * at path components, so it depends on both sides being resolved first. The file type is then
 * tested on the open descriptor, which UniqueFd closes on a refusal.
 */
#include "platform/local_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>

#include "platform/mime_types.hpp"

namespace varnik::platform {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

LocalFileRefusal refuse(int status, std::string reason) {
  return LocalFileRefusal{status, std::move(reason)};
}

// The real path, with every link and `..` resolved; none when it does not exist.
std::optional<std::filesystem::path> real_path(const std::filesystem::path& path) {
  // With a null buffer realpath allocates the result with malloc, hence free as the deleter.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return std::nullopt;
  return std::filesystem::path(resolved.get());
}

// Compares whole components, not characters: /d/chat/a.png lies under /d/chat, while
// /d/chat2/a.png does not, though its text starts the same.
bool lies_under(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return p != path.end();  // strictly inside, not the folder itself
}

// Sniffs the common image formats of cached files that carry no extension.
std::string sniff_mime(int fd, std::string_view fallback) {
  // pread leaves the file offset alone, so whoever reads the descriptor next still starts at byte
  // 0. A failed or short read fails the length tests and ends in the fallback.
  std::array<unsigned char, 12> head{};
  const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
  if (got >= 8 && head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G') {
    return "image/png";
  }
  if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return "image/jpeg";
  if (got >= 6 && head[0] == 'G' && head[1] == 'I' && head[2] == 'F') return "image/gif";
  // Bytes 4 to 7 of a RIFF header hold a length that differs per file, so they are not compared.
  if (got >= 12 && head[0] == 'R' && head[1] == 'I' && head[2] == 'F' && head[3] == 'F' &&
      head[8] == 'W' && head[9] == 'E' && head[10] == 'B' && head[11] == 'P') {
    return "image/webp";
  }
  return std::string(fallback);
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this test a self-assignment would close the descriptor and then lose it.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

std::variant<std::string, LocalFileRefusal> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Two digits must follow the '%': "%2F" gives 2 * 16 + 15 = 47, a '/', while "%2" at the end
      // of the text is refused.
      if (i + 2 >= text.size()) return refuse(404, "malformed escape");
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high < 0 || low < 0) return refuse(404, "malformed escape");
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    // Tested after decoding, so a raw NUL is caught as well as "%00"; either would cut the path
    // short in the C calls that take it.
    if (c == '\0') return refuse(404, "NUL in path");
    out.push_back(c);
  }
  return out;
}

std::variant<LocalFile, LocalFileRefusal> open_local_file(const std::filesystem::path& chat_dir,
                                                          std::string_view method,
                                                          std::string_view url_path) {
  if (method != "GET") return refuse(405, "only GET is served");

  std::string_view encoded = url_path;
  while (!encoded.empty() && encoded.front() == '/') encoded.remove_prefix(1);
  auto decoded = percent_decode(encoded);
  if (auto* refusal = std::get_if<LocalFileRefusal>(&decoded)) return std::move(*refusal);
  // Both "/%2Fhome%2Fx" and "/home/x" name the absolute path "/home/x".
  std::string& text = std::get<std::string>(decoded);
  if (text.empty() || text.front() != '/') text.insert(text.begin(), '/');
  const std::filesystem::path requested(text);

  const std::optional<std::filesystem::path> folder = real_path(chat_dir);
  if (!folder) return refuse(404, "no chat folder");
  const std::optional<std::filesystem::path> file = real_path(requested);
  if (!file) return refuse(404, "not found");
  if (!lies_under(*file, *folder)) return refuse(403, "outside the chat folder");

  // O_NONBLOCK keeps the open of a FIFO without a writer from hanging before the type is checked;
  // O_NOFOLLOW fails if the last component has become a link since it was resolved.
  UniqueFd fd(::open(file->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0) return refuse(404, "cannot open");
  // Asks the descriptor, not the path, so type and size belong to the file that was opened.
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return refuse(404, "not a file");
  // Back to blocking reads for the stream that serves it.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) (void)::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);

  LocalFile out;
  out.size = static_cast<std::uint64_t>(info.st_size);
  const std::string_view by_name = mime_type_of(file->string());
  out.mime_type =
      by_name == "application/octet-stream" ? sniff_mime(fd.get(), by_name) : std::string(by_name);
  out.real_path = *file;
  out.fd = std::move(fd);
  return out;
}

}  // namespace varnik::platform
