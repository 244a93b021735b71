// The web views' website data from where it lived before (`<data>/webview/data`) moves to its
// own place at start, so that the sign-in, the device id and the theme survive the update; the
// old folder never stays behind.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/web_storage_move.hpp"
#include "temp_dir.hpp"

namespace varnik::platform {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

class WebStorageMove : public ::testing::Test {
 protected:
  fs::path data_dir() const { return dir_.path() / "data" / "app"; }
  WebStorageDirs dirs() const {
    return {dir_.path() / "state" / "app" / "webview", dir_.path() / "cache" / "app" / "webview"};
  }
  // The old layout: local storage under data, an HTTP cache beside it.
  void plant_old() {
    write(data_dir() / "webview" / "data" / "localstorage" / "origin.sqlite3", "token=abc");
    write(data_dir() / "webview" / "cache" / "http" / "entry", "cached");
    write(data_dir() / "chat" / "gateway-settings.json", "{}");
  }

  testing::TempDir dir_;
};

TEST_F(WebStorageMove, TheOldDataMovesWhenTheNewPlaceIsNew) {
  plant_old();
  ::testing::internal::CaptureStdout();
  move_old_web_storage(data_dir(), dirs());
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(read(dirs().data / "localstorage" / "origin.sqlite3"), "token=abc");
  EXPECT_FALSE(fs::exists(data_dir() / "webview"));
  EXPECT_FALSE(fs::exists(dirs().cache));
  EXPECT_EQ(read(data_dir() / "chat" / "gateway-settings.json"), "{}");
  EXPECT_EQ(out, "【Varnik】网页数据已迁移 from=" + (data_dir() / "webview" / "data").string() +
                     " to=" + dirs().data.string() + "\n");
}

TEST_F(WebStorageMove, AnExistingNewPlaceWinsAndTheOldFolderGoes) {
  plant_old();
  write(dirs().data / "localstorage" / "origin.sqlite3", "token=newer");
  move_old_web_storage(data_dir(), dirs());
  EXPECT_EQ(read(dirs().data / "localstorage" / "origin.sqlite3"), "token=newer");
  EXPECT_FALSE(fs::exists(data_dir() / "webview"));
}

TEST_F(WebStorageMove, NothingOldNothingDone) {
  write(dirs().data / "localstorage" / "origin.sqlite3", "token=newer");
  ::testing::internal::CaptureStdout();
  move_old_web_storage(data_dir(), dirs());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(read(dirs().data / "localstorage" / "origin.sqlite3"), "token=newer");
  EXPECT_FALSE(fs::exists(data_dir()));  // not even the data folder is made

  // An old folder with only its cache is removed as well.
  write(data_dir() / "webview" / "cache" / "entry", "cached");
  move_old_web_storage(data_dir(), dirs());
  EXPECT_FALSE(fs::exists(data_dir() / "webview"));
}

// The new place cannot be made (a file stands where its parent folder should be): the old
// data stays where it is for the next start.
TEST_F(WebStorageMove, AFailedMoveKeepsTheOldData) {
  plant_old();
  write(dirs().data.parent_path(), "a file");
  ::testing::internal::CaptureStderr();
  move_old_web_storage(data_dir(), dirs());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(read(data_dir() / "webview" / "data" / "localstorage" / "origin.sqlite3"), "token=abc");
  EXPECT_NE(err.find("【Varnik】网页数据迁移失败"), std::string::npos) << err;
}

}  // namespace
}  // namespace varnik::platform
