#include "db/damaged_store.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <system_error>

#include <fmt/format.h>

namespace varnik::db {
namespace {

namespace fs = std::filesystem;

std::string utc_stamp(std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return std::string(text, length);
}

bool entry_exists(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

// Names tried before the search gives up: a store damaged this often in one second is not
// going to be saved by another number.
constexpr int kAsideAttempts = 100;

// Whether nothing is at `path`: only "no such entry" says so. Any other failure to look (an
// I/O error, a name too long, a loop of links) is answered as an error.
Result<bool> name_is_free(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return false;
  if (errno == ENOENT) return true;
  return fail("cannot look at " + path.string() + ": " +
              std::error_code(errno, std::generic_category()).message());
}

// "<db_file>.corrupt-<stamp>", or with "-2", "-3", ... when a name (or one of its logs) is taken.
Result<fs::path> free_aside_name(const fs::path& db_file, const std::string& stamp) {
  const std::string base = db_file.string() + ".corrupt-" + stamp;
  for (int attempt = 1; attempt <= kAsideAttempts; ++attempt) {
    const std::string name = attempt == 1 ? base : fmt::format("{}-{}", base, attempt);
    bool free = true;
    for (const char* suffix : {"", "-wal", "-shm"}) {
      Result<bool> looked = name_is_free(name + suffix);
      if (!looked) return looked.take_error();
      free = free && *looked;
      if (!free) break;
    }
    if (free) return fs::path(name);
  }
  return fail(fmt::format("no free name to move {} aside: {} to {}-{} are taken", db_file.string(),
                          base, base, kAsideAttempts));
}

Status rename_entry(const fs::path& from, const fs::path& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return ok();
  return fail(std::error_code(errno, std::generic_category()).message());
}

}  // namespace

bool is_damage_code(int sqlite_code) {
  const int primary = sqlite_code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

Result<fs::path> move_damaged_store_aside(const fs::path& db_file,
                                          std::chrono::system_clock::time_point now) {
  Result<fs::path> free_name = free_aside_name(db_file, utc_stamp(now));
  if (!free_name) return free_name.take_error();
  const fs::path aside = std::move(free_name).value();
  if (entry_exists(db_file)) {
    if (Status moved = rename_entry(db_file, aside); !moved) return moved.take_error();
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    const fs::path log = db_file.string() + suffix;
    if (!entry_exists(log)) continue;
    if (rename_entry(log, aside.string() + suffix)) continue;
    std::error_code error;
    fs::remove(log, error);
    if (error) return fail(error.message());
  }
  return aside;
}

}  // namespace varnik::db
