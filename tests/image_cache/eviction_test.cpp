/*
 * Checks on real files how the image cache is cut back to its size bound, and how the folder
 * helpers count and remove files. The fixture creates a full and a thumb folder in a temporary
 * directory, and sparse files bring their sum to an exact total. The cases then pass rows of
 * paths, oldest first, to the eviction and compare the full paths it returns with what is left on
 * disk. Asynchronous calls are run to their end on the fixture's runtime before anything is
 * asserted; the last test calls the synchronous helpers directly.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "image_cache/cache_folders.hpp"
#include "image_cache/eviction.hpp"
#include "test_support.hpp"

namespace varnik::image_cache {
namespace {

namespace fs = std::filesystem;

// A file of this length that takes no disk space.
void sparse_file(const fs::path& path, std::uint64_t length) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A failed ASSERT returns from this helper only, and the calling test goes on.
  ASSERT_GE(fd, 0);
  // Extending an empty file leaves a hole, so sizes near the cache bound cost no space. This works
  // only while sizes are taken from file lengths and not from allocated blocks.
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(length)), 0);
  ::close(fd);
}

class EvictionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(images() / "full");
    fs::create_directories(images() / "thumb");
  }
  fs::path images() const { return dir_.path() / "images"; }
  std::string full(const std::string& name) const { return (images() / "full" / name).string(); }
  std::string thumb(const std::string& name) const { return (images() / "thumb" / name).string(); }
  // A pair of `full_length` and `thumb_length` bytes, plus filler so the total is `total`.
  void fill_to(std::uint64_t total, std::uint64_t used) {
    // The caller passes in used what it has already created in both folders. It must not exceed
    // total, or the unsigned difference wraps. No row names the filler, so it adds to the size
    // without being a candidate for removal.
    sparse_file(images() / "full" / "unlisted.bin", total - used);
  }
  std::vector<std::string> evict(std::vector<CachedImage> rows) {
    return test::run(rt_, evict_cached_images(rt_.blocking_pool(), images(), std::move(rows)));
  }

  runtime::Runtime rt_{1, 2};
  test::TempDir dir_;
};

TEST_F(EvictionTest, TotalAtTheBoundRemovesNothing) {
  sparse_file(full("a.png"), 10);
  sparse_file(thumb("a.png"), 5);
  // The filler is the bound minus 15, so the sum is exactly the bound, which still counts as
  // within it.
  fill_to(MAX_IMAGE_CACHE_BYTES, 15);
  EXPECT_TRUE(evict({{full("a.png"), thumb("a.png")}}).empty());
  EXPECT_TRUE(fs::exists(full("a.png")));
  EXPECT_TRUE(fs::exists(thumb("a.png")));
}

TEST_F(EvictionTest, OneByteOverRemovesTheOldestPairAndStops) {
  sparse_file(full("a.png"), 10);
  sparse_file(thumb("a.png"), 5);
  sparse_file(full("b.png"), 10);
  sparse_file(thumb("b.png"), 5);
  // The excess is one byte. Removing the first pair frees 15 and leaves the bound minus 14, so the
  // second pair has to stay.
  fill_to(MAX_IMAGE_CACHE_BYTES + 1, 30);
  EXPECT_EQ(test::run(rt_, folder_size(rt_.blocking_pool(), images() / "full")) +
                test::run(rt_, folder_size(rt_.blocking_pool(), images() / "thumb")),
            MAX_IMAGE_CACHE_BYTES + 1);
  const auto recorded = evict({{full("a.png"), thumb("a.png")}, {full("b.png"), thumb("b.png")}});
  // Only the full path of a removed pair is returned; its thumb is deleted without being listed.
  EXPECT_EQ(recorded, std::vector<std::string>{full("a.png")});
  EXPECT_FALSE(fs::exists(full("a.png")));
  EXPECT_FALSE(fs::exists(thumb("a.png")));
  EXPECT_TRUE(fs::exists(full("b.png")));
  EXPECT_TRUE(fs::exists(images() / "full" / "unlisted.bin"));
}

// Temporary files of writes that never finished are not cached images: they count for
// nothing, and once stale they are removed. A write still under way keeps its file. Both
// forms count: today's short names and the ones with the target's name earlier versions left.
TEST_F(EvictionTest, TemporaryFilesOfUnfinishedWritesAreNotCountedAndStaleOnesGo) {
  sparse_file(full("a.png"), 10);
  sparse_file(thumb("a.png"), 5);
  // The images alone reach the bound exactly. The five temporary files add 5000 bytes, so counting
  // even one of them would evict a.png.
  fill_to(MAX_IMAGE_CACHE_BYTES, 15);
  const fs::path stale_full = images() / "full" / ".b.png.0123abcd.tmp";
  const fs::path stale_thumb = images() / "thumb" / ".b.png.89efcdab.tmp";
  const fs::path stale_short = images() / "full" / ".4567cdef.tmp";
  const fs::path fresh = images() / "full" / ".c.png.00ff00ff.tmp";
  const fs::path fresh_short = images() / "thumb" / ".00ff00ff.tmp";
  const std::vector<fs::path> stale = {stale_full, stale_thumb, stale_short};
  for (const fs::path& file : stale) sparse_file(file, 1000);
  for (const fs::path& file : {fresh, fresh_short}) sparse_file(file, 1000);
  for (const fs::path& file : stale) {
    // Set after the files are written, since writing them sets the time to now.
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }

  EXPECT_EQ(test::run(rt_, folder_size(rt_.blocking_pool(), images() / "full")) +
                test::run(rt_, folder_size(rt_.blocking_pool(), images() / "thumb")),
            MAX_IMAGE_CACHE_BYTES);
  // The stale files go even though the total gave no cause to evict.
  EXPECT_TRUE(evict({{full("a.png"), thumb("a.png")}}).empty());
  EXPECT_TRUE(fs::exists(full("a.png")));
  EXPECT_TRUE(fs::exists(thumb("a.png")));
  for (const fs::path& file : stale) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(fresh_short));
}

TEST_F(EvictionTest, RowsWithMissingOrPartialPathsAndDuplicates) {
  sparse_file(thumb("gone.png"), 5);
  sparse_file(thumb("only.png"), 5);
  sparse_file(full("dup.png"), 10);
  // The unlisted filler alone is far above the bound, so no removal brings the total under it and
  // every row gets its turn.
  fill_to(2 * MAX_IMAGE_CACHE_BYTES, 20);
  const auto recorded = evict({{full("gone.png"), thumb("gone.png")},
                               {std::nullopt, thumb("only.png")},
                               {full("dup.png"), std::nullopt},
                               {full("dup.png"), std::nullopt}});
  // A full path is returned even if its file is already gone, and again for a repeated row. The
  // row without a full path adds nothing, yet its thumb is removed.
  EXPECT_EQ(recorded,
            (std::vector<std::string>{full("gone.png"), full("dup.png"), full("dup.png")}));
  EXPECT_FALSE(fs::exists(thumb("gone.png")));
  EXPECT_FALSE(fs::exists(thumb("only.png")));
  EXPECT_FALSE(fs::exists(full("dup.png")));
}

TEST_F(EvictionTest, FilesOutsideTheCacheFoldersAreNeverRemoved) {
  const fs::path outside = dir_.path() / "precious.txt";
  test::write_file(outside, test::text_bytes("keep me"));
  // As text this path begins with the full folder, but it resolves to the file outside, so
  // comparing prefixes alone would let it through.
  const fs::path escape = images() / "full" / ".." / ".." / "precious.txt";
  fs::create_symlink(outside, images() / "full" / "link.png");
  fill_to(MAX_IMAGE_CACHE_BYTES + 100, 0);
  const auto recorded = evict({{outside.string(), std::nullopt},
                               {escape.string(), (images() / "thumb" / "link.png").string()},
                               {full("link.png"), std::nullopt}});
  // All three full paths are returned although nothing was deleted: being returned does not mean
  // that a file was removed.
  EXPECT_EQ(recorded.size(), 3u);
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::is_symlink(images() / "full" / "link.png"));
}

TEST_F(EvictionTest, NoRowsOrNoFullFolder) {
  fill_to(MAX_IMAGE_CACHE_BYTES + 1, 0);
  // Over the bound but without rows there is nothing to remove, and the eviction still ends.
  EXPECT_TRUE(evict({}).empty());
  fs::remove_all(images() / "full");
  EXPECT_EQ(test::run(rt_, folder_size(rt_.blocking_pool(), images() / "full")), 0u);
}

TEST(CacheFoldersTest, CountsAndRemovesOnlyRegularFilesOneLevelDeep) {
  test::TempDir dir;
  const fs::path folder = dir.path() / "avatars";
  fs::create_directories(folder / "sub");
  test::write_file(folder / "a_1.jpg", test::ByteVec(100, 1));
  test::write_file(folder / "b_2.jpg", test::ByteVec(20, 1));
  test::write_file(folder / "sub" / "deep.jpg", test::ByteVec(1000, 1));
  const fs::path outside = dir.path() / "outside.bin";
  test::write_file(outside, test::ByteVec(7, 1));
  fs::create_symlink(outside, folder / "link.jpg");

  EXPECT_EQ(regular_files_size(folder), 120u);
  // 120 bytes of files plus 7 for the link, which is counted here with its target's length but
  // left out of the size above. Only the link goes; the target stays.
  EXPECT_EQ(remove_regular_files(folder), 127u);  // the link to a file counts as a file
  EXPECT_TRUE(fs::exists(folder / "sub" / "deep.jpg"));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(folder / "link.jpg"));
  EXPECT_EQ(regular_files_size(folder), 0u);
  // A missing folder counts as empty and is not an error.
  EXPECT_EQ(regular_files_size(dir.path() / "missing"), 0u);
  EXPECT_EQ(remove_regular_files(dir.path() / "missing"), 0u);
}

}  // namespace
}  // namespace varnik::image_cache
