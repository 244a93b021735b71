// The web views' website data from where it lived before (`<data>/webview/data`) moves to its
// own place at start, so that the sign-in, the device id and the theme survive the update; the
// old folder goes once its data has moved, and never while the web views use it.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/web_storage_move.hpp"
#include "temp_dir.hpp"

namespace varnik::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_text;

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A start: the move, with its log lines taken out of the test's output.
WebStorageDirs start(const fs::path& data_dir, const WebStorageDirs& dirs) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  WebStorageDirs used = move_old_web_storage(data_dir, dirs);
  (void)::testing::internal::GetCapturedStdout();
  (void)::testing::internal::GetCapturedStderr();
  return used;
}

const std::string kOrigin = "localstorage/origin.sqlite3";

class WebStorageMove : public ::testing::Test {
 protected:
  fs::path data_dir() const { return dir_.path() / "data" / "app"; }
  fs::path old_root() const { return data_dir() / "webview"; }
  fs::path old_data() const { return old_root() / "data"; }
  WebStorageDirs dirs() const {
    return {dir_.path() / "state" / "app" / "webview", dir_.path() / "cache" / "app" / "webview"};
  }
  // The old layout: local storage under data, an HTTP cache beside it.
  void plant_old() {
    write(old_data() / kOrigin, "token=abc");
    write(old_root() / "cache" / "http" / "entry", "cached");
    write(data_dir() / "chat" / "gateway-settings.json", "{}");
  }

  testing::TempDir dir_;
};

TEST_F(WebStorageMove, TheOldDataMovesWhenTheNewPlaceIsNew) {
  plant_old();
  ::testing::internal::CaptureStdout();
  const WebStorageDirs used = move_old_web_storage(data_dir(), dirs());
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(used.data, dirs().data);
  EXPECT_EQ(used.cache, dirs().cache);
  EXPECT_EQ(read_text(dirs().data / kOrigin), "token=abc");
  EXPECT_FALSE(fs::exists(old_root()));
  EXPECT_FALSE(fs::exists(dirs().cache));
  EXPECT_EQ(read_text(data_dir() / "chat" / "gateway-settings.json"), "{}");
  EXPECT_EQ(out, "【Varnik】网页数据已迁移 from=" + old_data().string() +
                     " to=" + dirs().data.string() + "\n");

  // The next start finds nothing to do.
  write(dirs().data / kOrigin, "token=later");
  EXPECT_EQ(start(data_dir(), dirs()).data, dirs().data);
  EXPECT_EQ(read_text(dirs().data / kOrigin), "token=later");
}

// The new place is there though nothing moved it (a move of an earlier version that went wrong
// while the web views made the new place, or a version before the move run since): it is used,
// and the old data, never moved, stays, at this start and the next.
TEST_F(WebStorageMove, AnExistingNewPlaceWinsAndTheOldDataStays) {
  plant_old();
  write(dirs().data / kOrigin, "token=newer");
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(start(data_dir(), dirs()).data, dirs().data);
    EXPECT_EQ(read_text(dirs().data / kOrigin), "token=newer");
    EXPECT_EQ(read_text(old_data() / kOrigin), "token=abc");
  }
}

TEST_F(WebStorageMove, NothingOldNothingDone) {
  write(dirs().data / kOrigin, "token=newer");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(move_old_web_storage(data_dir(), dirs()).data, dirs().data);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(read_text(dirs().data / kOrigin), "token=newer");
  EXPECT_FALSE(fs::exists(data_dir()));  // not even the data folder is made

  // An old folder with only its cache is removed as well.
  write(old_root() / "cache" / "entry", "cached");
  EXPECT_EQ(start(data_dir(), dirs()).data, dirs().data);
  EXPECT_FALSE(fs::exists(old_root()));
}

// Whether the old data is there cannot be told (here a loop of links stands for a disk that
// fails to answer): nothing of the old folder goes.
TEST_F(WebStorageMove, AnOldFolderThatCannotBeLookedAtStays) {
  plant_old();
  fs::remove_all(old_data());
  fs::create_directory_symlink(old_data(), old_data());
  EXPECT_EQ(start(data_dir(), dirs()).data, dirs().data);
  EXPECT_TRUE(fs::is_symlink(old_data()));
  EXPECT_EQ(read_text(old_root() / "cache" / "http" / "entry"), "cached");
}

// The new place cannot be made (a file stands where its parent folder should be): the old data
// stays where it is and this start's web views use it, so that what they write is what the
// next start moves, once the new place can be made.
TEST_F(WebStorageMove, AFailedMoveKeepsTheOldDataInUse) {
  plant_old();
  write(dirs().data.parent_path(), "a file");
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  const WebStorageDirs used = move_old_web_storage(data_dir(), dirs());
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(used.data, old_data());
  EXPECT_EQ(used.cache, dirs().cache);
  EXPECT_EQ(read_text(old_data() / kOrigin), "token=abc");
  EXPECT_NE(err.find("【Varnik】网页数据迁移失败"), std::string::npos) << err;
  EXPECT_NE(out.find("【Varnik】网页数据沿用旧位置 path=" + old_data().string()), std::string::npos)
      << out;

  // The start writes its data to the old place; the next start fails again and keeps it.
  write(used.data / kOrigin, "token=second");
  EXPECT_EQ(start(data_dir(), dirs()).data, old_data());
  EXPECT_EQ(read_text(old_data() / kOrigin), "token=second");

  // Once the new place can be made, the data moves with what the last start wrote.
  fs::remove(dirs().data.parent_path());
  EXPECT_EQ(start(data_dir(), dirs()).data, dirs().data);
  EXPECT_EQ(read_text(dirs().data / kOrigin), "token=second");
  EXPECT_FALSE(fs::exists(old_root()));
}

// The new place is, holds or lies inside the old folder (the state, cache and data homes named
// alike, or one reached through a link to another): nothing the web views use is removed,
// start after start, and the old data the pages kept stays in use until it can move.
TEST_F(WebStorageMove, AFolderTheWebViewsUseIsNeverRemoved) {
  const fs::path root = dir_.path();
  struct Case {
    const char* what;
    bool old_layout;      // the old layout's data is there at the first start
    WebStorageDirs dirs;  // the web views' folders
    fs::path answer;      // the data folder they get
    fs::path kept;        // a file of theirs, written after the first start when none is old
  };
  fs::create_directories(root / "data");
  fs::create_directory_symlink(root / "data", root / "link");
  const fs::path same = root / "data" / "app" / "webview";
  const std::vector<Case> cases = {
      {"the state home is the data home", false, {same, root / "cache"}, same, same / kOrigin},
      {"the state home is a link to the data home",
       false,
       {root / "link" / "app" / "webview", root / "cache"},
       root / "link" / "app" / "webview",
       same / kOrigin},
      {"the new place holds the old folder",
       false,
       {root / "data" / "app", root / "cache"},
       root / "data" / "app",
       same / "part"},
      {"the state home is the data home, with the old layout",
       true,
       {same, root / "cache"},
       same / "data",
       same / "data" / kOrigin},
      {"the cache home is the data home, with the old layout",
       true,
       {root / "state", same},
       root / "state",
       root / "state" / kOrigin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root / "data" / "app");
    fs::remove_all(root / "state");
    if (c.old_layout) plant_old();
    for (int round = 0; round < 3; ++round) {
      const WebStorageDirs used = start(data_dir(), c.dirs);
      EXPECT_EQ(used.data, c.answer) << round;
      EXPECT_EQ(used.cache, c.dirs.cache);
      if (round == 0 && !c.old_layout) write(c.kept, "token=kept");
      EXPECT_EQ(read_text(c.kept), c.old_layout ? "token=abc" : "token=kept") << round;
    }
  }
}

// A start cut short leaves the move half done; the next start finishes it without losing data.
TEST_F(WebStorageMove, AHalfDoneMoveIsFinishedSafely) {
  struct Case {
    const char* what;
    bool new_place;    // the new place holds the data
    bool old_data;     // the old data is still there as `data`
    std::string left;  // a file of what else the old folder holds, if any
    bool data_there;   // the folder the web views get holds the data
    bool old_gone;
  };
  const std::string aside = "moved-data/" + kOrigin;
  const std::vector<Case> cases = {
      {"copied across file systems, the original not renamed aside yet", true, true, "", true,
       false},
      {"copied, the original renamed aside, not removed yet", true, false, aside, true, true},
      {"renamed, the old folder not removed yet", true, false, "", true, true},
      // Whoever removed the new place, what the move left is no one's: it does not come back.
      {"copied and renamed aside, the new place gone since", false, false, aside, false, true},
      // The `moved` file a version before wrote after its moves says nothing: this data moves.
      {"a marker beside the data, no new place", false, true, "moved", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_.path());
    fs::create_directories(dir_.path());
    write(old_root() / "cache" / "entry", "cached");
    if (c.old_data) write(old_data() / kOrigin, "token=abc");
    if (!c.left.empty()) write(old_root() / c.left, "token=abc");
    if (c.new_place) write(dirs().data / kOrigin, "token=abc");
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(start(data_dir(), dirs()).data, dirs().data);
      EXPECT_EQ(read_text(dirs().data / kOrigin), c.data_there ? "token=abc" : "");
      EXPECT_EQ(!fs::exists(old_root()), c.old_gone);
    }
  }
}

// A move across file systems whose clean-up did not end (the program killed, a file that would
// not go) left something of the old folder; a version before the move, run since, made the old
// data folder again and kept a new sign-in there. That folder is not the data that moved: it
// stays, start after start, while the web views use the new place.
TEST_F(WebStorageMove, AnOldDataFolderMadeAgainAfterAMoveStays) {
  struct Case {
    const char* what;
    fs::path left;  // a file the move left in the old folder
  };
  const std::vector<Case> cases = {
      {"the original, renamed aside and half removed", old_root() / "moved-data" / "half"},
      {"the `moved` file a version before wrote after its move", old_root() / "moved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_.path());
    fs::create_directories(dir_.path());
    write(dirs().data / kOrigin, "token=abc");
    write(c.left, dirs().data.string());
    write(old_data() / kOrigin, "token=later");
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(start(data_dir(), dirs()).data, dirs().data);
      EXPECT_EQ(read_text(dirs().data / kOrigin), "token=abc");
      EXPECT_EQ(read_text(old_data() / kOrigin), "token=later") << round;
      EXPECT_FALSE(fs::exists(old_root() / "moved-data"));
    }
  }
}

// Links in the old folder are removed, never followed: what they name, outside the old folder
// or in the new place, stays; an old folder that is itself a link loses the link alone.
TEST_F(WebStorageMove, LinksInTheOldFolderAreNotFollowed) {
  const fs::path elsewhere = dir_.path() / "elsewhere";
  for (const bool old_root_is_link : {false, true}) {
    SCOPED_TRACE(old_root_is_link ? "the old folder is a link" : "links in the old folder");
    fs::remove_all(dir_.path());
    write(elsewhere / "keep", "keep");
    if (old_root_is_link) {
      fs::create_directories(data_dir());
      fs::create_directories(elsewhere / "webview");
      fs::create_directory_symlink(elsewhere / "webview", old_root());
    }
    plant_old();
    write(dirs().data.parent_path() / "beside" / "keep", "keep");
    fs::create_directory_symlink(elsewhere, old_data() / "to-elsewhere");
    fs::create_directory_symlink(elsewhere, old_root() / "cache" / "to-elsewhere");
    fs::create_directory_symlink(dirs().data.parent_path(), old_root() / "to-new-place");
    EXPECT_EQ(start(data_dir(), dirs()).data, dirs().data);
    EXPECT_EQ(read_text(dirs().data / kOrigin), "token=abc");
    EXPECT_EQ(read_text(elsewhere / "keep"), "keep");
    EXPECT_EQ(read_text(dirs().data.parent_path() / "beside" / "keep"), "keep");
    EXPECT_FALSE(fs::exists(fs::symlink_status(old_root())));
    if (old_root_is_link) {
      EXPECT_EQ(read_text(elsewhere / "webview" / "cache" / "http" / "entry"), "cached");
    }
  }
}

// The data folders on two file systems: the move copies, flushes and renames the copy, then
// removes the original; one that cannot be copied whole leaves the original in use.
TEST_F(WebStorageMove, AMoveAcrossFileSystems) {
  testing::TempDir other(fs::path("/dev/shm"));
  struct stat here {};
  struct stat there {};
  if (other.path().empty() || ::stat(dir_.path().c_str(), &here) != 0 ||
      ::stat(other.path().c_str(), &there) != 0 || here.st_dev == there.st_dev) {
    GTEST_SKIP() << "no second file system here";
  }
  const WebStorageDirs elsewhere = {other.path() / "state" / "webview", other.path() / "cache"};
  plant_old();
  // What a copy cut short by a killed program left.
  write(elsewhere.data.string() + ".partial/localstorage/half", "half");
  // A named pipe cannot be copied: the copy fails as on a full disk.
  ASSERT_EQ(::mkfifo((old_data() / "pipe").c_str(), 0600), 0);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(start(data_dir(), elsewhere).data, old_data());
    EXPECT_EQ(read_text(old_data() / kOrigin), round == 0 ? "token=abc" : "token=second");
    EXPECT_FALSE(fs::exists(elsewhere.data));
    EXPECT_FALSE(fs::exists(elsewhere.data.string() + ".partial"));
    write(old_data() / kOrigin, "token=second");  // what the start's web views wrote
  }
  fs::remove(old_data() / "pipe");
  // A link goes across as a link; the original's is removed, not followed.
  write(dir_.path() / "linked" / "keep", "keep");
  fs::create_directory_symlink(dir_.path() / "linked", old_data() / "link");
  EXPECT_EQ(start(data_dir(), elsewhere).data, elsewhere.data);
  EXPECT_EQ(read_text(elsewhere.data / kOrigin), "token=second");
  EXPECT_EQ(fs::read_symlink(elsewhere.data / "link"), dir_.path() / "linked");
  EXPECT_EQ(read_text(dir_.path() / "linked" / "keep"), "keep");
  EXPECT_FALSE(fs::exists(old_root()));
  EXPECT_FALSE(fs::exists(elsewhere.data.string() + ".partial"));
}

}  // namespace
}  // namespace varnik::platform
