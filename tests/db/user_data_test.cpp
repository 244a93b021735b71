// The switch to a user's folders and store: the uid check, the folders in their order, the
// same uid again, every failure leaving no user's store open, a damaged store moved aside for
// a new one while other failures leave the file alone, and the sign-out's close.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/chat_store.hpp"
#include "db/damaged_store.hpp"
#include "db/store_access.hpp"
#include "db/user_data.hpp"
#include "db_test_support.hpp"

namespace varnik::db {
namespace {

TEST(Uid, OnlyOnePlainPathComponentIsAccepted) {
  for (const std::string uid : {"u1", "abc_DEF-123", "用户", "con1", "COMX", "a.b", "nul_x",
                                "CONSOLE", "LPT10", ".hidden"}) {
    EXPECT_TRUE(check_uid(uid)) << uid;
  }
  for (const std::string& uid :
       std::vector<std::string>{"",          ".",        "..",         "a/b",
                                "a\\b",      "c:",       "C:x",        std::string("a\0b", 3),
                                "a\nb",      "\x7f",     "tab\t",      "CON",
                                "con",       "Nul.txt",  "aux.tar.gz", "COM1",
                                "lpt9",      "COM0",     "PRN ",       "LPT\xC2\xB9",
                                "trailing.", "trailing "}) {
    Status status = check_uid(uid);
    ASSERT_FALSE(status) << uid;
    EXPECT_EQ(status.error(), kInvalidUid);
  }
}

class Switch : public ::testing::Test {
 protected:
  void SetUp() override {
    state.base_dir = dir.path() / "chat";
    std::filesystem::create_directories(state.base_dir);
    state.images_dir = state.avatars_dir = state.base_dir;
  }
  // The state seen by a store command.
  std::string current_user() {
    return with_open_store(state,
                           [&](ChatStore&) -> Result<std::string> { return *state.current_uid; })
        .value();
  }

  testing::TempDir dir;
  AppState state;
};

TEST_F(Switch, FirstSignInCreatesTheFoldersAndOpensTheStore) {
  auto before = with_open_store(state, [](ChatStore&) { return ok(); });
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error(), kStoreNotOpen);

  ::testing::internal::CaptureStdout();
  Status status = switch_user_data(state, "u1");
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(status) << status.error();
  const auto user = state.base_dir / "u1";
  EXPECT_EQ(out, "【Varnik】切换用户数据目录: uid=u1, path=" + user.string() + "\n");
  for (const auto& folder :
       {user / "images" / "full", user / "images" / "thumb", user / "avatars"}) {
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
  }
  EXPECT_FALSE(std::filesystem::exists(user / "videos"));
  EXPECT_TRUE(std::filesystem::is_regular_file(user / "chat.db"));
  EXPECT_EQ(state.images_dir, user / "images");
  EXPECT_EQ(state.avatars_dir, user / "avatars");
  EXPECT_EQ(current_user(), "u1");

  // The same uid again: nothing happens, not even a line.
  const auto* store = state.db.get();
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(switch_user_data(state, "u1"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(state.db.get(), store);
}

TEST_F(Switch, AnotherUserGetsAStoreOfTheirOwn) {
  ASSERT_TRUE(switch_user_data(state, "u1"));
  ASSERT_TRUE(state.db->save_message(testing::message("m1", "1_a", 1)));
  ASSERT_TRUE(switch_user_data(state, "u2"));
  EXPECT_TRUE(state.db->get_messages("1_a", 10, 0)->empty());
  ASSERT_TRUE(switch_user_data(state, "u1"));
  EXPECT_EQ(state.db->get_messages("1_a", 10, 0)->size(), 1u);
}

// Whatever makes a switch fail, the previous user's store is closed and nobody is current:
// the next user never sees the previous user's records, nor writes into that user's chat.db.
TEST_F(Switch, FailuresLeaveNoStoreOpen) {
  std::filesystem::create_directories(state.base_dir / "dir" / "chat.db");
  std::ofstream(state.base_dir / "file") << "x";
  std::filesystem::create_directories(state.base_dir / "ro");
  std::ofstream(state.base_dir / "ro" / "images") << "x";  // images cannot become a folder

  struct Case {
    std::string what;
    std::string uid;
    std::string error;  // empty: the operating system's text, whatever it is
  };
  const std::vector<Case> cases = {
      {"a uid with a separator", "../u1", std::string(kInvalidUid)},
      {"a folder where chat.db should be", "dir",
       "Failed to open SQLite at " + (state.base_dir / "dir" / "chat.db").string()},
      {"a file where the user folder should be", "file", ""},
      {"a media folder that cannot be made", "ro", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(switch_user_data(state, "u1"));
    ASSERT_TRUE(state.db->save_message(testing::message("m1", "1_a", 1)));

    Status status = switch_user_data(state, c.uid);
    ASSERT_FALSE(status);
    if (c.error.empty()) {
      EXPECT_FALSE(status.error().empty());
    } else {
      EXPECT_EQ(status.error(), c.error);
    }
    EXPECT_EQ(state.db, nullptr);
    EXPECT_EQ(state.current_uid, std::nullopt);
    EXPECT_EQ(state.images_dir, state.base_dir);
    EXPECT_EQ(state.avatars_dir, state.base_dir);
    Status store_command = with_open_store(state, [](ChatStore&) { return ok(); });
    ASSERT_FALSE(store_command);
    EXPECT_EQ(store_command.error(), kStoreNotOpen);
  }
  EXPECT_FALSE(std::filesystem::exists(state.base_dir / "ro" / "avatars"));

  // u1's records are where u1 left them.
  ASSERT_TRUE(switch_user_data(state, "u1"));
  EXPECT_EQ(state.db->get_messages("1_a", 10, 0)->size(), 1u);
}

TEST_F(Switch, SignOutClosesTheStore) {
  close_user_data(state);  // nobody signed in: nothing happens
  EXPECT_EQ(state.db, nullptr);

  ASSERT_TRUE(switch_user_data(state, "u1"));
  const std::weak_ptr<ChatStore> u1_store = state.db;
  ::testing::internal::CaptureStdout();
  close_user_data(state);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "【Varnik】关闭用户数据: uid=u1\n");
  EXPECT_TRUE(u1_store.expired());
  EXPECT_EQ(state.current_uid, std::nullopt);
  EXPECT_EQ(state.images_dir, state.base_dir);
  EXPECT_EQ(state.avatars_dir, state.base_dir);
  EXPECT_EQ(with_open_store(state, [](ChatStore&) { return ok(); }).error(), kStoreNotOpen);

  // The same user again opens the store anew.
  ASSERT_TRUE(switch_user_data(state, "u1"));
  EXPECT_NE(state.db, nullptr);
}

// Runs `check` (0 = passed) as an ordinary user: permissions do not bind the superuser, so
// under root it runs in a child process that has given up its privileges.
int as_ordinary_user(const std::filesystem::path& owned, const std::function<int()>& check) {
  if (::geteuid() != 0) return check();
  constexpr uid_t kNobody = 65534;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(owned)) {
    if (::chown(entry.path().c_str(), kNobody, kNobody) != 0) return 100;
  }
  if (::chown(owned.c_str(), kNobody, kNobody) != 0) return 101;
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(102);
    ::_exit(check());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 103;
  return WEXITSTATUS(status);
}

TEST_F(Switch, ReadOnlyUserFolder) {
  const int result = as_ordinary_user(dir.path(), [this]() -> int {
    if (!switch_user_data(state, "u1")) return 1;
    const auto user = state.base_dir / "ro";
    std::filesystem::create_directories(user);
    std::filesystem::permissions(
        user, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    Status status = switch_user_data(state, "ro");
    if (status) return 2;
    if (status.error() != "Permission denied") return 3;
    return state.current_uid || state.db || state.images_dir != state.base_dir ? 4 : 0;
  });
  EXPECT_EQ(result, 0);
}

namespace recovery {

namespace fs = std::filesystem;

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void overwrite(const fs::path& path, std::size_t offset, const std::string& bytes) {
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(offset));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The entries of a folder whose names start with `prefix`, sorted.
std::vector<std::string> names_with(const fs::path& folder, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A store with one conversation and one message, closed again: the whole store is in chat.db.
void make_store(const fs::path& user) {
  fs::create_directories(user);
  auto store = open_chat_db(user);
  ASSERT_TRUE(store) << store.error();
  ASSERT_TRUE((*store)->save_message(testing::message("old", "1_a", 1)));
}

// The first page of the table `messages` (its root) written over with bytes no page starts
// with: nothing reads it while the file opens, and the first write into messages fails.
void damage_messages_page(const fs::path& db) {
  std::int64_t page_size = 0;
  std::int64_t root = 0;
  {
    testing::RawDb raw(db);
    page_size = std::stoll(raw.value("PRAGMA page_size"));
    root = std::stoll(raw.value("SELECT rootpage FROM sqlite_master WHERE name='messages'"));
  }
  ASSERT_GT(root, 1);
  overwrite(db, static_cast<std::size_t>((root - 1) * page_size),
            std::string(static_cast<std::size_t>(page_size), '\xEE'));
}

void damage_header(const fs::path& db) {
  overwrite(db, 0, std::string(100, 'z'));
}

class Recovery : public Switch {};

// A store that SQLite calls damaged does not keep the user out: it is kept aside with its logs
// and the user gets a new, working store (its history comes back through the service's sync).
TEST_F(Recovery, ADamagedStoreIsMovedAsideAndANewOneOpens) {
  struct Case {
    std::string what;
    std::function<void(const fs::path&)> damage;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"a damaged header", damage_header, "file is not a database"},
      {"a damaged page that only a write reads", damage_messages_page,
       "database disk image is malformed"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string uid = "u" + std::to_string(++n);
    const fs::path user = state.base_dir / uid;
    make_store(user);
    const fs::path db = user / "chat.db";
    c.damage(db);
    const std::string damaged = file_bytes(db);

    ::testing::internal::CaptureStderr();
    Status status = switch_user_data(state, uid);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(state.current_uid, uid);

    // One line says what happened and where the file went.
    const std::vector<std::string> aside = names_with(user, "chat.db.corrupt-");
    ASSERT_FALSE(aside.empty());
    const fs::path moved = user / aside.front();
    EXPECT_NE(err.find("【Varnik】聊天数据库已损坏，已移到一旁并新建 path=" + db.string() +
                       " moved_to=" + moved.string() + " error=" + c.cause + "\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(file_bytes(moved), damaged);
    EXPECT_EQ(aside.size(), 1u);

    // The new store is empty and takes writes.
    EXPECT_TRUE(state.db->get_messages("1_a", 10, 0)->empty());
    ASSERT_TRUE(state.db->save_message(testing::message("new", "1_a", 2)));
    EXPECT_EQ(state.db->get_messages("1_a", 10, 0)->size(), 1u);
  }
}

// The damaged file's logs go with it under the same new name, so the three open together and
// the new store never replays the old one's log; a name taken (the same second) gets a number.
TEST(DamagedStore, TheFileAndItsLogsMoveAsideTogether) {
  testing::TempDir dir;
  const fs::path db = dir.path() / "chat.db";
  const auto now = std::chrono::system_clock::from_time_t(1765987200);  // 2025-12-17 16:00 UTC
  for (int round = 1; round <= 2; ++round) {
    std::ofstream(db) << "damaged " << round;
    std::ofstream(dir.path() / "chat.db-wal") << "log " << round;
    if (round == 1) std::ofstream(dir.path() / "chat.db-shm") << "index";
    Result<fs::path> aside = move_damaged_store_aside(db, now);
    ASSERT_TRUE(aside) << aside.error();
    const std::string expected =
        round == 1 ? "chat.db.corrupt-20251217T160000Z" : "chat.db.corrupt-20251217T160000Z-2";
    EXPECT_EQ(*aside, dir.path() / expected);
    EXPECT_EQ(file_bytes(*aside), "damaged " + std::to_string(round));
    EXPECT_EQ(file_bytes(aside->string() + "-wal"), "log " + std::to_string(round));
    EXPECT_EQ(fs::exists(aside->string() + "-shm"), round == 1);
    EXPECT_TRUE(names_with(dir.path(), "chat.db-").empty());
    EXPECT_FALSE(fs::exists(db));
  }
}

// Only "no such entry" makes a name free: a name that cannot be looked at (a folder reached
// through a loop of links, a name past the file system's limit) ends the search with an
// error, and so do a hundred taken names; the damaged file stays where it is.
TEST(DamagedStore, TheSearchForAFreeNameEnds) {
  testing::TempDir dir;
  const auto now = std::chrono::system_clock::from_time_t(1765987200);  // 2025-12-17 16:00 UTC
  const std::string base = "chat.db.corrupt-20251217T160000Z";
  fs::create_directory_symlink(dir.path() / "loop", dir.path() / "loop");
  fs::create_directories(dir.path() / "full");
  std::ofstream(dir.path() / "full" / base) << "taken";
  for (int n = 2; n <= 100; ++n) {
    std::ofstream(dir.path() / "full" / (base + "-" + std::to_string(n))) << "taken";
  }
  struct Case {
    const char* what;
    fs::path db;
    const char* error;  // a part of the error text
  };
  const std::vector<Case> cases = {
      {"a loop of links", dir.path() / "loop" / "chat.db", "cannot look at"},
      {"a name past the limit", dir.path() / std::string(240, 'c'), "File name too long"},
      {"every name taken", dir.path() / "full" / "chat.db", "no free name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.db.parent_path() != dir.path() / "loop") std::ofstream(c.db) << "damaged";
    Result<fs::path> aside = move_damaged_store_aside(c.db, now);
    ASSERT_FALSE(aside);
    EXPECT_NE(aside.error().find(c.error), std::string::npos) << aside.error();
    if (c.db.parent_path() != dir.path() / "loop") {
      EXPECT_EQ(file_bytes(c.db), "damaged");
    }
  }
}

// A second damage of the same store in the same second does not take the first one's name.
TEST_F(Recovery, EachDamagedCopyKeepsItsOwnName) {
  const fs::path user = state.base_dir / "u1";
  for (int round = 0; round < 2; ++round) {
    make_store(user);
    damage_header(user / "chat.db");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(switch_user_data(state, "u1"));
    (void)::testing::internal::GetCapturedStderr();
    close_user_data(state);
  }
  const std::vector<std::string> aside = names_with(user, "chat.db.corrupt-");
  ASSERT_EQ(aside.size(), 2u);
  for (const std::string& name : aside) {
    EXPECT_EQ(file_bytes(user / name).substr(0, 100), std::string(100, 'z'));
  }
}

// A store that cannot be opened for any other reason is left as it is, and the switch fails
// with the reason.
TEST_F(Recovery, OtherFailuresLeaveTheFileAlone) {
  // chat.db's log is a folder: SQLite cannot open it.
  const fs::path user = state.base_dir / "u1";
  make_store(user);
  const std::string before = file_bytes(user / "chat.db");
  fs::create_directories(user / "chat.db-wal");
  ::testing::internal::CaptureStderr();
  Status status = switch_user_data(state, "u1");
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(status);
  EXPECT_FALSE(status.error().empty());
  EXPECT_EQ(err, "");
  EXPECT_EQ(file_bytes(user / "chat.db"), before);
  EXPECT_TRUE(fs::is_directory(user / "chat.db-wal"));
  EXPECT_TRUE(names_with(user, "chat.db.corrupt-").empty());

  // A read-only user folder, and a read-only chat.db in a writable one: whether or not the
  // store opens, the file stays as it was.
  const int result = as_ordinary_user(dir.path(), [this]() -> int {
    int code = 0;
    for (const bool folder_read_only : {true, false}) {
      const fs::path folder = state.base_dir / (folder_read_only ? "ro_folder" : "ro_file");
      make_store(folder);
      const std::string stored = file_bytes(folder / "chat.db");
      const auto read_only = fs::perms::owner_read | fs::perms::owner_exec;
      fs::permissions(folder_read_only ? folder : folder / "chat.db", read_only);
      (void)switch_user_data(state, folder.filename().string());
      if (file_bytes(folder / "chat.db") != stored) code = code * 10 + 1;
      if (!names_with(folder, "chat.db.corrupt-").empty()) code = code * 10 + 2;
    }
    return code;
  });
  EXPECT_EQ(result, 0);
}

}  // namespace recovery

}  // namespace
}  // namespace varnik::db
