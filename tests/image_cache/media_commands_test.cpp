// The media commands through the command table on the memory backend: what each answers,
// what it writes to disk and records on the message or channel, its error texts, and which
// store failures it passes over. Downloads go to a scripted server on 127.0.0.1.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/app_state.hpp"
#include "db/chat_store.hpp"
#include "db/db_test_support.hpp"
#include "db/store_access.hpp"
#include "db/user_data.hpp"
#include "image_cache/eviction.hpp"
#include "loopback_server.hpp"
#include "main/command_list.hpp"
#include "net/cache_name.hpp"
#include "platform/memory/memory_app.hpp"
#include "test_support.hpp"

namespace varnik::image_cache {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::memory::PageAnswer;
using test::ByteVec;
using test::LoopbackServer;
using test::ScriptedResponse;

// Answered by commands that cannot do without the user's store when state_->db is null.
// ensure_local_image and download_avatar succeed without it.
constexpr const char* kNotSignedIn = "数据未初始化，请先登录";

std::string text_of(const ByteVec& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The file name under which an image URL is cached.
std::string cached_name(const std::string& url, const std::string& extension) {
  return net::cache_name_from_url(url) + "." + extension;
}

bool has_token_header(const std::string& head) {
  std::string lower = head;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("\r\ntoken:") != std::string::npos;
}

std::vector<std::string> file_names(const fs::path& folder) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list instead of an exception, so an empty result
  // does not prove that the folder exists. Directory order is unspecified, hence the sort before
  // comparing.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Runs commands the way a page does: call() sends the name and JSON arguments through MemoryApp to
// the command table, and the test then looks at the answer, the files and the store. start() must
// come first because it creates state_, and sign_in() must follow before anything that needs
// state_->db or the user's folders. The test shares state_ with the commands, so direct use of the
// store takes state_->mutex.
class MediaCommandsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sources_ = std::make_unique<test::TempDir>();
    png_ = test::make_image(sources_->path(), "-size 40x30 xc:navy", "p.png");
    jpeg_ = test::make_image(sources_->path(), "-size 30x20 xc:teal", "j.jpg");
    avif_ = test::make_image(sources_->path(), "-size 16x16 xc:red", "i.avif");
  }
  static void TearDownTestSuite() { sources_.reset(); }

  // The app with the media commands; `api_base` names the chat service whose origin alone
  // receives the login token.
  void start(const std::string& api_base = "https://chat.invalid/v1/") {
    platform::Config config;
    config.identifier = "varnik.test";
    config.api_base = api_base;
    app_ = std::make_unique<platform::memory::MemoryApp>(config, runtime_, dir_.path());
    auto table = std::make_shared<platform::CommandTable>();
    commands::add_media_commands(*table);
    platform::AppParts parts;
    // The handler shares ownership of the table, which therefore outlives start().
    parts.invoke_handler = [table](platform::App& a, platform::Invocation invocation) {
      return table->dispatch(a, std::move(invocation));
    };
    parts.setup = [this](platform::App& a) {
      state_ = std::make_shared<db::AppState>();
      // Until someone signs in, all three folders are the bare chat folder. The tests that run a
      // command before sign_in() depend on this.
      state_->base_dir = state_->images_dir = state_->avatars_dir = dir_.path() / "chat";
      fs::create_directories(state_->base_dir);
      // The app gets the same object the test keeps, so a test can drop the store under a running
      // app with state_->db.reset().
      a.states().manage(platform::kStateKey, state_);
      return ok();
    };
    ASSERT_TRUE(app_->start(std::move(parts)));
  }
  void sign_in(const std::string& uid = "u1") {
    // user_dir() and the paths built on it follow uid_, so it has to change together with the
    // signed-in user.
    uid_ = uid;
    ASSERT_TRUE(db::switch_user_data(*state_, uid));
  }
  fs::path user_dir() const { return dir_.path() / "chat" / uid_; }
  fs::path images() const { return user_dir() / "images"; }
  fs::path avatars() const { return user_dir() / "avatars"; }

  void add_image_message(const std::string& id, std::int64_t created_at,
                         std::optional<std::string> local_path = std::nullopt,
                         std::optional<std::string> thumb_path = std::nullopt,
                         std::optional<std::string> media_status = std::nullopt) {
    db::SaveMessageInput message;
    message.id = id;
    message.conversation_id = "1_a";
    message.sender_id = "u2";
    message.msg_type = "image";
    message.local_path = std::move(local_path);
    message.thumb_path = std::move(thumb_path);
    message.media_status = std::move(media_status);
    // Eviction picks its victims by this time, so tests set it explicitly and do not rely on the
    // order of saving.
    message.created_at = created_at;
    const std::scoped_lock lock(state_->mutex);
    ASSERT_TRUE(state_->db->save_message(message));
  }
  void add_channel(const std::string& channel_id, std::int32_t channel_type) {
    db::SaveChannelInfoInput info;
    info.channel_id = channel_id;
    info.channel_type = channel_type;
    const std::scoped_lock lock(state_->mutex);
    ASSERT_TRUE(state_->db->save_channel_info(info));
  }
  // media_status, local_path and thumb_path of a message ("NULL" for null).
  std::vector<std::string> media_of(const std::string& id) {
    // Reads the database file through a connection of its own, so it shows what was really stored
    // and also works while updates are blocked. An unknown id gives an empty vector, so index the
    // result only for a message that was added.
    db::testing::RawDb raw(user_dir() / "chat.db");
    auto rows =
        raw.rows("SELECT media_status, local_path, thumb_path FROM messages WHERE id='" + id + "'");
    return rows.empty() ? std::vector<std::string>{} : rows.front();
  }
  std::optional<std::string> avatar_recorded(const std::string& channel_id, std::int32_t type) {
    const std::scoped_lock lock(state_->mutex);
    auto path = state_->db->get_avatar_local_path(channel_id, type);
    // A failed lookup and a channel without a recorded path both come back as nullopt.
    return path ? *path : std::nullopt;
  }
  // Every later update of `table` fails inside the store.
  void block_updates(const std::string& table) {
    db::testing::RawDb raw(user_dir() / "chat.db");
    // The trigger sits in the database file, so it also stops the app's own connection. It catches
    // UPDATE only: new rows can still be inserted afterwards. ABORT undoes the statement and
    // passes the text on, which tests look for in the answered error. Call it once per table and
    // user, since creating the same trigger again fails.
    raw.exec("CREATE TRIGGER block_" + table + " BEFORE UPDATE ON " + table +
             " BEGIN SELECT RAISE(ABORT, 'blocked by the test'); END;");
  }

  PageAnswer call(const std::string& command, json args = json::object()) {
    auto answer = app_->page_invoke_wait("main", command, std::move(args));
    EXPECT_TRUE(answer) << command << " gave no answer";
    // A missing answer is reported as a test failure and then turned into a failed PageAnswer, so
    // callers can go on reading it.
    return answer.value_or(PageAnswer{false, "no answer"});
  }
  json ok_value(const std::string& command, json args = json::object()) {
    PageAnswer answer = call(command, std::move(args));
    // The check does not stop the test: on failure the caller receives the error value and
    // continues with it.
    EXPECT_TRUE(answer.ok) << command << ": " << answer.value.dump();
    return answer.value;
  }
  std::string error_of(const std::string& command, json args = json::object()) {
    PageAnswer answer = call(command, std::move(args));
    EXPECT_FALSE(answer.ok) << command << " succeeded: " << answer.value.dump();
    // Errors are normally plain strings; anything else is returned as its JSON text so that the
    // comparison still shows it.
    return answer.value.is_string() ? answer.value.get<std::string>() : answer.value.dump();
  }

  static inline std::unique_ptr<test::TempDir> sources_;
  static inline ByteVec png_;
  static inline ByteVec jpeg_;
  static inline ByteVec avif_;
  // Destruction runs from the bottom up, so app_ is gone before the runtime and the folder it was
  // built on.
  db::testing::TempDir dir_;
  runtime::Runtime runtime_{2, 2};
  std::unique_ptr<platform::memory::MemoryApp> app_;
  std::shared_ptr<db::AppState> state_;
  std::string uid_ = "u1";
};

// --- message images ---

TEST_F(MediaCommandsTest, DownloadImageRecordsThePairAndLaterAnswersItWithoutARequest) {
  LoopbackServer server({{200, "OK", text_of(png_)}});
  start();
  sign_in();
  add_image_message("m1", 10);
  const std::string url = server.url("/img/photo.png?s=1");
  // The null token is accepted like an absent one.
  const json answer =
      ok_value("download_image", {{"messageId", "m1"}, {"url", url}, {"token", nullptr}});
  const std::string name = cached_name(url, "png");
  const json expected = {{"local_path", (images() / "full" / name).string()},
                         {"thumb_path", (images() / "thumb" / name).string()}};
  EXPECT_EQ(answer, expected);
  EXPECT_EQ(test::read_file(images() / "full" / name), png_);
  EXPECT_EQ(media_of("m1"),
            (std::vector<std::string>{"done", expected["local_path"], expected["thumb_path"]}));
  // The recorded files exist: answered as they are, even for another URL.
  EXPECT_EQ(ok_value("download_image", {{"messageId", "m1"}, {"url", server.url("/other.png")}}),
            expected);
  // Still one request after two calls: the second was answered from the message's record, and its
  // different URL was not looked at.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(MediaCommandsTest, DownloadImageFailuresMarkTheMessageFailed) {
  struct Case {
    ScriptedResponse response;
    bool download_message;  // else the store's decode text
  };
  const Case cases[] = {{{200, "OK", "<html>not an image</html>"}, false},
                        {{404, "Not Found", "<html>gone</html>"}, true}};
  start();
  sign_in();
  for (const Case& c : cases) {
    // Each case has its own server, so its single response also answers any repeated attempt.
    LoopbackServer server({c.response});
    add_image_message("m1", 10);
    const std::string url = server.url("/img/x.png");
    EXPECT_EQ(error_of("download_image", {{"messageId", "m1"}, {"url", url}}),
              c.download_message ? "Failed to download image: " + url : "Failed to decode image");
    // A failed download changes the status only: no paths are recorded, and no file is left in
    // `full`.
    EXPECT_EQ(media_of("m1"), (std::vector<std::string>{"failed", "NULL", "NULL"}));
    EXPECT_TRUE(fs::is_empty(images() / "full"));
  }
}

TEST_F(MediaCommandsTest, DownloadImageAnswersTheFolderAndStoreErrors) {
  LoopbackServer server({{200, "OK", text_of(jpeg_)}});
  start();
  // No user yet: the images folder is the chat base folder, which has no `full`.
  EXPECT_EQ(error_of("download_image", {{"messageId", "m1"}, {"url", server.url("/a/pic.jpg")}}),
            "No such file or directory (os error 2)");
  // The missing `full` folder is not created on demand, and nothing is left behind in the chat
  // folder.
  EXPECT_TRUE(file_names(dir_.path() / "chat").empty());
  sign_in();
  // Blocking first still lets the message be added, because that inserts a new row and the trigger
  // stops only updates.
  block_updates("messages");
  add_image_message("m1", 10);
  // The marks fail and are dropped; the final recording's failure is answered.
  const std::string error =
      error_of("download_image", {{"messageId", "m1"}, {"url", server.url("/a/pic.jpg")}});
  EXPECT_NE(error.find("blocked by the test"), std::string::npos) << error;
  const std::string name = cached_name(server.url("/a/pic.jpg"), "jpg");
  // The files are written before the final recording, so its failure leaves the pair on disk
  // although the command answers an error.
  EXPECT_EQ(file_names(images() / "full"), std::vector<std::string>{name});
  EXPECT_EQ(file_names(images() / "thumb"), std::vector<std::string>{name});
}

TEST_F(MediaCommandsTest, DownloadImageWithoutStoreAfterSignOutKeepsFiles) {
  LoopbackServer server({{200, "OK", text_of(jpeg_)}});
  start();
  sign_in();
  {
    const std::scoped_lock lock(state_->mutex);
    // Only the store goes away; the state's folders still point at the user. The download
    // therefore runs to its end and writes its file, and the missing store shows only when the
    // result is to be recorded.
    state_->db.reset();
  }
  EXPECT_EQ(error_of("download_image", {{"messageId", "m1"}, {"url", server.url("/a/pic.jpg")}}),
            kNotSignedIn);
  EXPECT_EQ(file_names(images() / "full"),
            std::vector<std::string>{cached_name(server.url("/a/pic.jpg"), "jpg")});
}

TEST_F(MediaCommandsTest, EnsureLocalImageAnswersAnExistingFileOrFetchesAgain) {
  LoopbackServer server({{200, "OK", text_of(png_)}});
  start();
  sign_in();
  add_image_message("m1", 10);
  // The upper-case extension checks the thumbnail path: x.JPEG has to give x.jpg, although the
  // test writes no thumbnail.
  const fs::path existing = images() / "full" / "x.JPEG";
  test::write_file(existing, jpeg_);

  ::testing::internal::CaptureStdout();
  const json kept = ok_value("ensure_local_image", {{"messageId", "m1"},
                                                    {"imageUrl", server.url("/x.png")},
                                                    {"currentLocalPath", existing.string()}});
  // Output is captured to tell the two ways apart: keeping an existing file prints nothing, while
  // fetching again prints a line with the message id and URL.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(kept["local_path"], existing.string());
  EXPECT_EQ(kept["thumb_path"], (images() / "thumb" / "x.jpg").string());
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(media_of("m1")[0], "done");

  // A recording that fails is passed over.
  block_updates("messages");
  // This path lies in the right folder but no file was written there, which is what sends the
  // command to the URL.
  const std::string missing = (images() / "full" / "gone.png").string();
  ::testing::internal::CaptureStdout();
  const json fetched = ok_value("ensure_local_image", {{"messageId", "m1"},
                                                       {"imageUrl", server.url("/n/fresh.png")},
                                                       {"currentLocalPath", missing}});
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[image_cache] re-downloading missing file for msg m1: " +
                     server.url("/n/fresh.png") + "\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(fetched["local_path"],
            (images() / "full" / cached_name(server.url("/n/fresh.png"), "png")).string());
  EXPECT_EQ(server.requests().size(), 1u);
  // The message still holds the path from the first call, which proves that the second recording
  // failed although the command succeeded.
  EXPECT_EQ(media_of("m1")[1], existing.string());
}

TEST_F(MediaCommandsTest, EnsureLocalImageWithoutStoreAnswersAndFailuresTouchNothing) {
  // The first request gets an image and the second a page, so the order of the two calls below
  // matters.
  LoopbackServer server({{200, "OK", text_of(png_)}, {200, "OK", "<html>x</html>"}});
  start();
  sign_in();
  {
    const std::scoped_lock lock(state_->mutex);
    state_->db.reset();
  }
  const json fetched =
      ok_value("ensure_local_image", {{"messageId", "m1"}, {"imageUrl", server.url("/q.png")}});
  const std::string name = cached_name(server.url("/q.png"), "png");
  EXPECT_EQ(fetched["thumb_path"], (images() / "thumb" / name).string());
  EXPECT_EQ(error_of("ensure_local_image",
                     {{"messageId", "m1"}, {"imageUrl", server.url("/r.png")}, {"token", ""}}),
            "Failed to decode image");
  // Only the first call's file is there: the page that failed to decode left nothing behind.
  EXPECT_EQ(file_names(images() / "full"), std::vector<std::string>{name});
}

TEST_F(MediaCommandsTest, SaveLocalImageStoresUnderFreshNamesAndRecordsTheLast) {
  start();
  sign_in();
  add_image_message("m1", 10);
  // A byte vector turns into a JSON array of numbers, the same form as the empty array used
  // further down.
  const json bytes(png_);
  const json first = ok_value("save_local_image", {{"messageId", "m1"}, {"bytes", bytes}});
  const json second = ok_value("save_local_image", {{"messageId", "m1"}, {"bytes", bytes}});
  EXPECT_NE(first["local_path"], second["local_path"]);
  EXPECT_EQ(fs::path(second["local_path"].get<std::string>()).parent_path(), images() / "full");
  EXPECT_EQ(media_of("m1"),
            (std::vector<std::string>{"done", second["local_path"], second["thumb_path"]}));
  EXPECT_EQ(file_names(images() / "full").size(), 2u);

  // Empty input is refused before anything changes: the message keeps the second path and the
  // folder keeps its two files.
  EXPECT_EQ(error_of("save_local_image", {{"messageId", "m1"}, {"bytes", json::array()}}),
            "Failed to decode image");
  EXPECT_EQ(media_of("m1")[1], second["local_path"]);
  EXPECT_EQ(file_names(images() / "full").size(), 2u);

  block_updates("messages");
  const std::string error = error_of("save_local_image", {{"messageId", "m1"}, {"bytes", bytes}});
  EXPECT_NE(error.find("blocked by the test"), std::string::npos) << error;

  {
    const std::scoped_lock lock(state_->mutex);
    state_->db.reset();
  }
  EXPECT_EQ(error_of("save_local_image", {{"messageId", "m1"}, {"bytes", bytes}}), kNotSignedIn);
  // Two successful saves, one with blocked updates and one without a store make four files: the
  // image is written before the recording is tried, and a failed recording does not remove it. The
  // empty input added none.
  EXPECT_EQ(file_names(images() / "full").size(), 4u);
}

// --- avatars ---

TEST_F(MediaCommandsTest, DownloadAvatarOutcomes) {
  struct Case {
    const char* name;
    ScriptedResponse response;
    std::optional<std::string> error;  // none: the body is written
  };
  // The status is judged before the body: a 404 that carries a real PNG is still refused. The
  // error names the code with its standard phrase, not the server's, so 599 "Odd" becomes
  // "<unknown status code>". With a 200, a broken, an empty and a non-image body each have their
  // own text.
  const Case cases[] = {
      {"png body", {200, "OK", text_of(png_)}, std::nullopt},
      {"not found", {404, "Not Found", text_of(png_)}, "HTTP 404 Not Found"},
      {"no reason phrase", {599, "Odd", text_of(png_)}, "HTTP 599 <unknown status code>"},
      {"empty body", {200, "OK", ""}, "empty response body"},
      {"html body", {200, "OK", "<html>hello there</html>"}, "response body is not an image"},
      // A refusal whose body breaks is still the refusal.
      {"cut not found", {404, "Not Found", "<html>", true}, "HTTP 404 Not Found"},
      {"cut image", {200, "OK", text_of(png_), true}, "error decoding response body"},
  };
  start();
  sign_in();
  add_channel("abc", -1);
  // The name is channel id, underscore, type and a fixed .jpg, whatever the content: the PNG body
  // below lands here unchanged, and a negative type keeps its sign.
  const fs::path file = avatars() / "abc_-1.jpg";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the file and emptying the recorded path gives each case a fresh start. Without
    // this, the PNG from the first case would be reused and the later responses would not be asked
    // for.
    fs::remove(file);
    {
      const std::scoped_lock lock(state_->mutex);
      ASSERT_TRUE(state_->db->set_avatar_local_path("abc", -1, ""));
    }
    LoopbackServer server({c.response});
    PageAnswer answer = call("download_avatar", {{"channelId", "abc"},
                                                 {"channelType", -1},
                                                 {"url", server.url("/logo")},
                                                 {"force", nullptr}});
    if (c.error) {
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.value, *c.error);
      EXPECT_FALSE(fs::exists(file));
      EXPECT_EQ(avatar_recorded("abc", -1).value_or(""), "");
    } else {
      EXPECT_TRUE(answer.ok) << answer.value.dump();
      EXPECT_EQ(answer.value, file.string());
      EXPECT_EQ(test::read_file(file), png_);
      EXPECT_EQ(avatar_recorded("abc", -1), file.string());
    }
  }
}

TEST_F(MediaCommandsTest, DownloadAvatarReusesAnImageFileUnlessForced) {
  struct Case {
    const char* name;
    ByteVec existing;
    json force;
    bool downloads;
  };
  // Twelve bytes are the shortest content the reuse check accepts here: this array is kept, while
  // the same bytes cut to eleven are downloaded again.
  const ByteVec jpeg_head = {0xff, 0xd8, 0xff, 0xe0, 1, 2, 3, 4, 5, 6, 7, 8};
  const ByteVec short_jpeg(jpeg_head.begin(), jpeg_head.begin() + 11);
  const Case cases[] = {
      {"image kept", jpeg_head, nullptr, false},
      {"forced", jpeg_head, true, true},
      {"not forced", jpeg_head, false, false},
      {"eleven bytes are no image", short_jpeg, nullptr, true},
      {"text is no image", test::text_bytes("just some plain text"), nullptr, true},
  };
  start();
  sign_in();
  add_channel("c", 2);
  const fs::path file = avatars() / "c_2.jpg";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file(file, c.existing);
    LoopbackServer server({{200, "OK", text_of(png_)}});
    json args = {{"channelId", "c"}, {"channelType", 2}, {"url", server.url("/c.png")}};
    // A null in the table means that the argument is left out, so those cases show the default,
    // which matches an explicit false.
    if (!c.force.is_null()) args["force"] = c.force;
    EXPECT_EQ(ok_value("download_avatar", args), file.string());
    EXPECT_EQ(server.requests().size(), c.downloads ? 1u : 0u);
    EXPECT_EQ(test::read_file(file), c.downloads ? png_ : c.existing);
    // The path is recorded in both outcomes, also when the existing file was kept.
    EXPECT_EQ(avatar_recorded("c", 2), file.string());
  }
}

TEST_F(MediaCommandsTest, DownloadAvatarSendsTheTokenOnlyWhenGivenAndToTheService) {
  LoopbackServer server({{200, "OK", text_of(png_)}});
  // The API base is put on the test server so that the avatar URL shares its origin; otherwise no
  // call would send the token and the first check could not pass.
  start(server.url("/v1/"));
  sign_in();
  const json tokens[] = {"secret", "", nullptr};
  for (const json& token : tokens) {
    // Forced, because the first call leaves an image file that the later ones would reuse without
    // a request. Three calls here and one below with an explicit null token make the four
    // requests.
    json args = {
        {"channelId", "t"}, {"channelType", 1}, {"url", server.url("/t.png")}, {"force", true}};
    if (!token.is_null()) args["token"] = token;
    ok_value("download_avatar", args);
  }
  ok_value("download_avatar", {{"channelId", "t"},
                               {"channelType", 1},
                               {"url", server.url("/t.png")},
                               {"token", nullptr},
                               {"force", true}});
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_NE(requests[0].find("\r\ntoken: secret\r\n"), std::string::npos) << requests[0];
  for (std::size_t i = 1; i < requests.size(); ++i) EXPECT_FALSE(has_token_header(requests[i]));
}

TEST_F(MediaCommandsTest, DownloadAvatarNeverLeavesTheAvatarsFolder) {
  LoopbackServer server({{200, "OK", text_of(png_)}});
  start();
  sign_in();
  for (const char* id : {"../x", "a\\b", "c:d"}) {
    EXPECT_FALSE(call("download_avatar",
                      {{"channelId", id}, {"channelType", 1}, {"url", server.url("/p.png")}})
                     .ok)
        << id;
  }
  // The ids are refused before the download starts, so the server sees nothing.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(fs::is_empty(avatars()));
}

TEST_F(MediaCommandsTest, DownloadAvatarRecordingIsBestEffort) {
  LoopbackServer server({{200, "OK", text_of(png_)}});
  start();
  sign_in();
  // The channel row is added before updates are blocked, so that recording the path has a row to
  // update and runs into the trigger.
  add_channel("b", 1);
  block_updates("channel_infos");
  const fs::path file = avatars() / "b_1.jpg";
  EXPECT_EQ(ok_value("download_avatar",
                     {{"channelId", "b"}, {"channelType", 1}, {"url", server.url("/b.png")}}),
            file.string());
  EXPECT_EQ(avatar_recorded("b", 1).value_or(""), "");
  {
    const std::scoped_lock lock(state_->mutex);
    state_->db.reset();
  }
  EXPECT_EQ(
      ok_value(
          "download_avatar",
          {{"channelId", "b"}, {"channelType", 1}, {"url", server.url("/b.png")}, {"force", true}}),
      file.string());
  EXPECT_EQ(test::read_file(file), png_);
}

// --- eviction and cache accounting ---

TEST_F(MediaCommandsTest, EvictImageCacheNeedsTheStoreAndTouchesNothingWithout) {
  start();
  sign_in();
  const fs::path filler = images() / "full" / "filler";
  { std::ofstream(filler).put('x'); }
  // Sets the length without writing the content. One byte over the bound gives the eviction a
  // reason to act, so the surviving file shows that the missing store stopped it.
  fs::resize_file(filler, MAX_IMAGE_CACHE_BYTES + 1);
  {
    const std::scoped_lock lock(state_->mutex);
    state_->db.reset();
  }
  EXPECT_EQ(error_of("evict_image_cache"), kNotSignedIn);
  EXPECT_TRUE(fs::exists(filler));
}

TEST_F(MediaCommandsTest, EvictImageCacheRemovesTheOldestPairAndMarksIt) {
  start();
  for (const bool marks_fail : {false, true}) {
    SCOPED_TRACE(marks_fail ? "marks fail" : "marks succeed");
    // The second round signs in as another user, which gives it an empty set of folders and a
    // database without the first round's messages.
    sign_in(marks_fail ? "u2" : "u1");
    const auto pair = [&](const std::string& name, std::int64_t created_at) {
      const fs::path full = images() / "full" / (name + ".png");
      const fs::path thumb = images() / "thumb" / (name + ".png");
      test::write_file(full, ByteVec(10, 1));
      test::write_file(thumb, ByteVec(5, 2));
      add_image_message(name, created_at, full.string(), thumb.string(), "done");
      return std::pair{full, thumb};
    };
    // The newer message is saved first, so an eviction that followed the order of saving would
    // pick the wrong pair.
    const auto newer = pair("newer", 20);
    const auto older = pair("older", 10);
    // 524,288,001 bytes in all: one byte over the bound.
    const fs::path filler = images() / "thumb" / "filler";
    { std::ofstream(filler).put('x'); }
    // The two pairs hold 2 * (10 + 5) = 30 bytes, and the filler brings the total to the bound
    // plus one. Removing the older pair frees 15 bytes and leaves the total 14 below the bound, so
    // the newer pair stays.
    fs::resize_file(filler, MAX_IMAGE_CACHE_BYTES + 1 - 30);
    if (marks_fail) block_updates("messages");

    // The answer counts pairs, not files: two files go and the result is 1.
    EXPECT_EQ(ok_value("evict_image_cache"), 1);
    EXPECT_FALSE(fs::exists(older.first));
    EXPECT_FALSE(fs::exists(older.second));
    // The filler counts towards the size but no message refers to it, so it stays although it is
    // by far the largest file.
    EXPECT_TRUE(fs::exists(newer.first) && fs::exists(newer.second) && fs::exists(filler));
    // When the marks fail, the files are gone all the same and the message keeps its old status
    // and paths.
    EXPECT_EQ(media_of("older"), marks_fail
                                     ? (std::vector<std::string>{"done", older.first, older.second})
                                     : (std::vector<std::string>{"evicted", "NULL", "NULL"}));
    EXPECT_EQ(media_of("newer")[0], "done");
  }
}

// What killed writes left in the user's avatars and videos goes with the eviction too, once
// stale; a write still under way keeps its file.
TEST_F(MediaCommandsTest, EvictionRemovesStaleTemporaryFilesOfTheOtherMediaFolders) {
  start();
  sign_in();
  const fs::path videos = images().parent_path() / "videos";
  fs::create_directories(videos);
  const fs::path stale_avatar = avatars() / ".a_1.jpg.0a1b2c3d.tmp";
  const fs::path stale_video = videos / ".clip.mp4.deadbeef.tmp";
  const fs::path fresh_video = videos / ".next.mp4.0badf00d.tmp";
  const fs::path kept_avatar = avatars() / "a_1.jpg";
  for (const fs::path& file : {stale_avatar, stale_video, fresh_video, kept_avatar}) {
    test::write_file(file, ByteVec(3, 0));
  }
  // The finished avatar is aged as well, to show that age alone does not remove a file; the fresh
  // video keeps its current time to show that a temporary name alone does not either.
  for (const fs::path& file : {stale_avatar, stale_video, kept_avatar}) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(2));
  }
  // Temporary files are not part of the answered count, and the image cache is far below its
  // bound, so no pair goes.
  EXPECT_EQ(ok_value("evict_image_cache"), 0);
  EXPECT_FALSE(fs::exists(stale_avatar));
  EXPECT_FALSE(fs::exists(stale_video));
  EXPECT_TRUE(fs::exists(fresh_video));
  EXPECT_TRUE(fs::exists(kept_avatar));
}

TEST_F(MediaCommandsTest, CacheSizeAndClearCacheCountOnlyFilesDirectlyInTheFolders) {
  start();
  test::write_file(dir_.path() / "chat" / "loose.bin", ByteVec(9, 0));
  // Before any user's folders are set nothing is removed.
  EXPECT_EQ(ok_value("clear_cache"), 0);
  EXPECT_TRUE(fs::exists(dir_.path() / "chat" / "loose.bin"));

  sign_in();
  EXPECT_EQ(ok_value("cache_size"), 0);
  test::write_file(images() / "stray.tmp", ByteVec(7, 0));
  test::write_file(avatars() / "a_1.jpg", ByteVec(5, 0));
  test::write_file(avatars() / "b_1.jpg", ByteVec(3, 0));
  test::write_file(images() / "full" / "x.png", ByteVec(100, 0));
  fs::create_directories(avatars() / "sub");
  test::write_file(avatars() / "sub" / "deep.jpg", ByteVec(50, 0));

  // 7 + 5 + 3 = 15: the stray file in images and the two avatars. The 100 bytes in images/full and
  // the 50 in avatars/sub lie one level deeper and are neither counted nor removed.
  EXPECT_EQ(ok_value("cache_size"), 15);
  EXPECT_EQ(ok_value("clear_cache"), 15);
  EXPECT_EQ(ok_value("cache_size"), 0);
  EXPECT_TRUE(fs::exists(images() / "full" / "x.png"));
  EXPECT_TRUE(fs::exists(avatars() / "sub" / "deep.jpg"));
}

// --- export ---

TEST_F(MediaCommandsTest, CopyImageToClipboardSizes) {
  struct Case {
    const char* size;
    const char* expected;
  };
  // The longer side is limited to 1280 and the other follows in proportion. 1280x5000 gives 1280 *
  // 1280 / 5000 = 327.68, rounded to 328. For 3000x1 the height would round to 0 and is held at 1.
  // A side of exactly 1280 is left alone.
  const Case cases[] = {{"4000x3000", "clipboard.set_image 1280x960"},
                        {"1280x5000", "clipboard.set_image 328x1280"},
                        {"3000x1", "clipboard.set_image 1280x1"},
                        {"1280x1280", "clipboard.set_image 1280x1280"}};
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string name = std::string(c.size) + ".png";
    test::make_image(dir_.path(), std::string("-size ") + c.size + " xc:gray", name);
    app_->clear_operations();
    EXPECT_TRUE(
        ok_value("copy_image_to_clipboard", {{"url", (dir_.path() / name).string()}}).is_null());
    EXPECT_EQ(app_->operations(), std::vector<std::string>{c.expected});
  }
  // A download is taken whatever its status.
  LoopbackServer server({{203, "Non-Authoritative Information", text_of(jpeg_)}});
  app_->clear_operations();
  EXPECT_TRUE(ok_value("copy_image_to_clipboard", {{"url", server.url("/j.jpg")}}).is_null());
  EXPECT_EQ(app_->operations(), std::vector<std::string>{"clipboard.set_image 30x20"});
}

TEST_F(MediaCommandsTest, CopyImageToClipboardErrors) {
  LoopbackServer server({{404, "Not Found", "<html>missing</html>"}});
  start();
  const fs::path avif = dir_.path() / "i.avif";
  test::write_file(avif, avif_);
  const fs::path png = dir_.path() / "p.png";
  test::write_file(png, png_);
  std::string chinese;
  for (int i = 0; i < 40; ++i) chinese += "图";

  struct Case {
    std::string url;
    std::string error;
  };
  const Case cases[] = {
      {"HTTP://127.0.0.1:9/images/some/long/path/picture.png",
       "unsupported url: HTTP://127.0.0.1:9/images/some/l"},
      {chinese, "unsupported url: " + chinese.substr(0, 30)},
      {server.url("/html"), "The image format could not be determined"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of("copy_image_to_clipboard", {{"url", c.url}}), c.error) << c.url;
  }
  const std::string avif_error = error_of("copy_image_to_clipboard", {{"url", avif.string()}});
  // Only the start and the middle of the message are checked, so the way the format is named
  // between them stays open.
  EXPECT_EQ(avif_error.rfind("The image format ", 0), 0u) << avif_error;
  EXPECT_NE(avif_error.find(" is not supported"), std::string::npos) << avif_error;

  const std::string held =
      "The native clipboard is not accessible due to being held by another party.";
  // The image itself decodes, so the command gets as far as the clipboard, whose failure text is
  // answered word for word.
  app_->set_failure("clipboard.set_image", held);
  EXPECT_EQ(error_of("copy_image_to_clipboard", {{"url", png.string()}}), held);
}

TEST_F(MediaCommandsTest, SaveImageToPathFollowsTheContentWhereTheSuggestionWasKept) {
  struct Case {
    const char* name;
    std::string query;
    ScriptedResponse response;
    std::optional<std::string> chosen;  // file name in the chosen folder; none: cancelled
    std::string dialog;                 // the dialog's default name
    std::optional<std::string> written;
    std::optional<std::string> error;
  };
  // The dialog proposes "image" with the lower-cased extension of the filename parameter, or png
  // when the parameter is absent or has no extension. If the user keeps that name, the extension
  // then follows the received bytes: image.png becomes image.jpg for a JPEG. Content that is not
  // recognised leaves the name as it is.
  const Case cases[] = {
      {"cancelled",
       "",
       {200, "OK", text_of(png_)},
       std::nullopt,
       "image.png",
       std::nullopt,
       std::nullopt},
      {"suggestion kept, JPEG arrives",
       "",
       {200, "OK", text_of(jpeg_)},
       "image.png",
       "image.png",
       "image.jpg",
       std::nullopt},
      {"upper-case filename",
       "?filename=Photo.JPG",
       {200, "OK", text_of(png_)},
       "image.jpg",
       "image.jpg",
       "image.png",
       std::nullopt},
      {"typed extension kept",
       "",
       {200, "OK", text_of(jpeg_)},
       "photo.jpeg",
       "image.png",
       "photo.jpeg",
       std::nullopt},
      {"AVIF is not sniffed",
       "?filename=a.gif",
       {200, "OK", text_of(avif_)},
       "image.gif",
       "image.gif",
       "image.gif",
       std::nullopt},
      {"error page is not saved",
       "?x=1&filename=pic",
       {404, "Not Found", "<html>no</html>"},
       "image.png",
       "image.png",
       std::nullopt,
       "HTTP 404 Not Found"},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder per case, so the listing at the end shows what this case alone wrote.
    const fs::path folder = dir_.path() / "saved" / c.name;
    fs::create_directories(folder);
    LoopbackServer server({c.response});
    app_->clear_operations();
    app_->script_save_dialog(c.chosen ? std::optional<fs::path>(folder / *c.chosen) : std::nullopt);
    PageAnswer answer = call("save_image_to_path", {{"url", server.url("/img" + c.query)}});
    EXPECT_EQ(app_->operations(), std::vector<std::string>{"dialog.save " + c.dialog});
    if (c.error) {
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.value, *c.error);
    } else {
      EXPECT_TRUE(answer.ok) << answer.value.dump();
      EXPECT_TRUE(answer.value.is_null());
    }
    // The dialog comes before the download, so cancelling costs no request. A refused download is
    // not tried again: the 404 case also counts one.
    EXPECT_EQ(server.requests().size(), c.chosen ? 1u : 0u);
    EXPECT_EQ(file_names(folder),
              c.written ? std::vector<std::string>{*c.written} : std::vector<std::string>{});
    if (c.written) {
      // The bytes are written as received; only the name follows the format, and nothing is
      // re-encoded.
      EXPECT_EQ(text_of(test::read_file(folder / *c.written)), c.response.body);
    }
  }
}

TEST_F(MediaCommandsTest, SaveImageToPathTakesNoLocalPath) {
  start();
  const fs::path folder = dir_.path() / "saved";
  fs::create_directories(folder);
  const fs::path source = dir_.path() / "p.png";
  test::write_file(source, png_);
  app_->script_save_dialog(folder / "image.png");
  // Unlike copy_image_to_clipboard, this command takes web addresses only. The refusal comes from
  // the download step, so the dialog has already been shown by then.
  EXPECT_EQ(error_of("save_image_to_path", {{"url", source.string()}}), "builder error");
  EXPECT_EQ(app_->operations(), std::vector<std::string>{"dialog.save image.png"});
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(MediaCommandsTest, SaveImageToPathKeepsAFileTheUserNeverConfirmed) {
  LoopbackServer server({{200, "OK", text_of(jpeg_)}});
  start();
  const fs::path folder = dir_.path() / "saved";
  fs::create_directories(folder);
  // The received JPEG would turn image.png into image.jpg, but that name is taken and the user was
  // not asked about it. The bytes therefore go to the confirmed image.png, even though its
  // extension does not fit them.
  test::write_file(folder / "image.jpg", test::text_bytes("mine"));
  app_->script_save_dialog(folder / "image.png");
  EXPECT_TRUE(ok_value("save_image_to_path", {{"url", server.url("/img")}}).is_null());
  EXPECT_EQ(test::read_file(folder / "image.jpg"), test::text_bytes("mine"));
  EXPECT_EQ(test::read_file(folder / "image.png"), jpeg_);
}

}  // namespace
}  // namespace varnik::image_cache
