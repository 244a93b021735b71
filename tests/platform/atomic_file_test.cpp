// A file saved through AtomicFile is written under a short temporary name of its own beside the
// target, so any name the file system allows can be saved, and an unfinished save leaves
// nothing behind.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/atomic_file.hpp"
#include "platform/temporary_file.hpp"
#include "temp_dir.hpp"

namespace varnik::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_text;

// Directory order is unspecified, so callers compare the result only where a single name is
// expected.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The lengths are in bytes: 85 characters of three bytes make 255, the usual limit for one name. A
// temporary name made by adding a suffix to the target's would not fit there.
TEST(AtomicFile, ANameUpToTheFileSystemsLimitIsSaved) {
  for (const std::string& name : {std::string(255, 'a'), std::string(248, 'b') + ".txt",
                                  repeated("文", 85), repeated("件", 81) + ".mp4"}) {
    SCOPED_TRACE(name.size());
    testing::TempDir dir;
    const fs::path target = dir.path() / name;
    const std::string text = "bytes of " + std::to_string(name.size());
    const Status written = write_file_atomically(
        target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(read_text(target), text);
    // The target alone may remain; a leftover temporary file would show up as a second name.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{name});
  }
}

TEST(AtomicFile, TheTemporaryFileHasAShortNameAndGoesWithAnUnfinishedSave) {
  testing::TempDir dir;
  const fs::path target = dir.path() / (std::string(250, 'c') + ".bin");
  // The stream is a temporary, so it is closed and its text written by the end of this statement.
  std::ofstream(target) << "before";
  {
    // The file is never committed and is destroyed at the end of this block, which must remove the
    // temporary file and leave the target's old text.
    Result<AtomicFile> file = AtomicFile::beside(target);
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE(file->append("half"));
    std::vector<std::string> names = names_in(dir.path());
    // With the target taken out, what remains must be the one temporary file.
    std::erase(names, target.filename().string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(is_temporary_file_name(names[0])) << names[0];
    // One dot, eight hex digits and the four characters of `.tmp` make 13, however long the
    // target's name is.
    EXPECT_EQ(names[0].size(), 13u);
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{target.filename().string()});
  EXPECT_EQ(read_text(target), "before");
}

TEST(TemporaryFile, NamesOfItsOwnForm) {
  for (const char* name : {".0123abcd.tmp", ".ffffffff.tmp"}) {
    EXPECT_TRUE(is_temporary_file_name(name)) << name;
  }
  // Each name breaks the form in one way: no leading dot, a short extension, capital digits, seven
  // digits, nine digits, a longer prefix, and `g`, which is no hex digit.
  for (const char* name : {"0123abcd.tmp", ".0123abcd.tm", ".0123ABCD.tmp", ".0123abc.tmp",
                           ".0123abcde.tmp", ".a.png.0123abcd.tmp", ".0123abcg.tmp"}) {
    EXPECT_FALSE(is_temporary_file_name(name)) << name;
  }
}

}  // namespace
}  // namespace varnik::platform
