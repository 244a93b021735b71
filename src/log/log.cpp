/*
 * Builds each diagnostic line in full first, then hands it to one shared writer for either stream.
 */
#include "log/log.hpp"

#include <cstdio>
#include <mutex>

namespace varnik::log {
namespace {

void write_line(std::FILE* stream, const std::string& line) {
  // One fwrite per line under a lock so that lines of different threads stay whole.
  static std::mutex mutex;
  // The one mutex serves both streams, so it also holds the text and its newline together.
  const std::scoped_lock lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  // Flushed per line so that a line is not left in the buffer if the program dies.
  std::fflush(stream);
}

}  // namespace

std::string format_line(std::string_view tag, std::string_view message,
                        std::initializer_list<Detail> details) {
  std::string line;
  line.reserve(tag.size() + message.size() + 16 * details.size());
  // No separator is added here: a tag that wants a space carries it, as "[image_cache] " does.
  line.append(tag).append(message);
  for (const Detail& detail : details) {
    line.append(" ").append(detail.name).append("=").append(detail.value);
  }
  return line;
}

void info(std::string_view tag, std::string_view message, std::initializer_list<Detail> details) {
  write_line(stdout, format_line(tag, message, details));
}

void error(std::string_view tag, std::string_view message, std::initializer_list<Detail> details) {
  write_line(stderr, format_line(tag, message, details));
}

}  // namespace varnik::log
