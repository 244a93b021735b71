// A cached file reaches the disk before its name does: write_file_atomic syncs the temporary
// file before renaming it into place, so that a power loss right after a download leaves either
// the whole file or none, never an empty one that passes for the cached image or video.
//
// This test program puts its own fsync in front of the C library's: it notes which file each
// call syncs and whether the target already had its name at that moment.

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_cache/file_io.hpp"
#include "test_support.hpp"

namespace {

struct SyncCall {
  std::string file;
  bool target_named = false;
};

std::mutex calls_mutex;
std::vector<SyncCall> calls;
std::filesystem::path watched_target;

}  // namespace

extern "C" int fsync(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char name[PATH_MAX] = {};
  const ssize_t length = ::readlink(link, name, sizeof name - 1);
  {
    const std::scoped_lock lock(calls_mutex);
    std::error_code ignored;
    calls.push_back({std::string(name, length > 0 ? static_cast<std::size_t>(length) : 0),
                     std::filesystem::exists(watched_target, ignored)});
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace varnik::image_cache {
namespace {

TEST(FileSyncTest, TheBytesAreSyncedBeforeTheFileGetsItsName) {
  test::TempDir dir;
  const std::filesystem::path target = dir.path() / "clip.mp4";
  {
    const std::scoped_lock lock(calls_mutex);
    watched_target = target;
    calls.clear();
  }
  const std::vector<std::uint8_t> bytes(4096, 7);
  ASSERT_TRUE(write_file_atomic(target, bytes));
  EXPECT_EQ(test::read_file(target), bytes);

  const std::scoped_lock lock(calls_mutex);
  ASSERT_EQ(calls.size(), 1u);
  const std::filesystem::path synced = calls[0].file;
  EXPECT_EQ(synced.parent_path(), dir.path());
  EXPECT_TRUE(is_temporary_name(synced.filename().string())) << synced;
  EXPECT_FALSE(calls[0].target_named);
}

// The temporary file's name is short whatever the target's: a name at the file system's limit
// (85 Chinese characters, 255 bytes) is written too.
TEST(FileSyncTest, ANameAtTheFileSystemsLimitIsWritten) {
  test::TempDir dir;
  std::string name;
  for (int i = 0; i < 85; ++i) name += "图";
  const std::filesystem::path target = dir.path() / name;
  const std::vector<std::uint8_t> bytes(16, 3);
  const Status written = write_file_atomic(target, bytes);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(test::read_file(target), bytes);
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path(), target);
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace varnik::image_cache
