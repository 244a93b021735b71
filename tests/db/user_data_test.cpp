// The switch to a user's folders and store: the uid check, the folders in their order, the
// same uid again, every failure leaving no user's store open, and the sign-out's close.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/chat_store.hpp"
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
  std::filesystem::create_directories(state.base_dir / "bad");
  std::ofstream(state.base_dir / "bad" / "chat.db") << std::string(2048, 'z');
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
      {"a chat.db that is not a database", "bad", "file is not a database"},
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

}  // namespace
}  // namespace varnik::db
