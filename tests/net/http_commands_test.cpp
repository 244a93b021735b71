/*
 * Calls the HTTP and file commands as a page would, through an in-memory app, and checks the
 * answers, the requests that reached the network and the files left on disk. Two local servers
 * take part: one is configured as the chat service, the other plays a foreign host, which shows
 * where the token may go. The fixture shares its state and save scope with the app, so tests can
 * change them while the app runs. Tests that quit with calls in flight shut the runtime down
 * first, then drain the main queue and read the deliveries, and destroy the app last.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db/app_state.hpp"
#include "main/command_list.hpp"
#include "net/base64.hpp"
#include "net/cache_name.hpp"
#include "platform/memory/memory_app.hpp"
#include "platform/page_bridge.hpp"
#include "platform/save_scope.hpp"
#include "test_server.hpp"
#include "text_shape.hpp"

namespace varnik {
namespace {

using nlohmann::json;
using test::Answer;
using test::respond;
using test::TestServer;

// Every byte value, repeated to `size` bytes.
std::string byte_pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // The term i / 251 keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte 256
  // is (1792 + 1) & 0xff = 1. A block that is lost, doubled or swapped therefore shows in a
  // comparison.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

// The file in the videos folder that caches the video at `url`.
std::string video_file(const std::string& url) {
  return net::video_name_from_url(url) + ".mp4";
}

// 45 MiB of a control character: within the client's 256 MiB for a body, but each byte is six
// once written as JSON (\u0001), 270 MiB.
const std::string& controls_body() {
  // Built once, on first use; C++ makes that initialization safe even if the first use is on a
  // server's thread.
  static const std::string body(std::size_t{45} << 20, '\x01');
  return body;
}

// The servers are built before the app because the configuration needs their port. The handler
// reads members declared after its server, which holds as long as nothing sends a request before
// construction is over.
class HttpCommandsTest : public ::testing::Test {
 protected:
  HttpCommandsTest()
      : api_([this](const test::RecordedRequest& request, std::size_t) { return answer(request); }),
        other_([](const auto&, std::size_t) { return respond(200, "other"); }) {
    // The process id keeps tests that CTest runs side by side in separate folders. Removing the
    // folder first clears what an earlier process with the same id may have left.
    dir_ = std::filesystem::temp_directory_path() / ("varnik-http-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "chat");
    platform::Config config = platform::builtin_config();
    // Must be set before the app is built from the configuration: it makes this server's origin
    // the one that receives the token.
    config.api_base = api_.url("/v1/");
    app_ = std::make_unique<platform::memory::MemoryApp>(config, runtime_, dir_);
    // The invoke handler holds a share of the table, which therefore outlives this constructor.
    auto table = std::make_shared<platform::CommandTable>();
    commands::add_http_commands(*table);
    commands::add_file_commands(*table);
    state_->base_dir = dir_ / "chat";
    // The videos folder isn't set anywhere; the tests expect it beside this one, as u1/videos.
    state_->images_dir = dir_ / "chat" / "u1" / "images";
    platform::AppParts parts;
    parts.invoke_handler = [table](platform::App& app, platform::Invocation inv) {
      return table->dispatch(app, std::move(inv));
    };
    // Registers the very objects the fixture holds, so a path allowed later in a test is seen by
    // the running app.
    parts.setup = [this](platform::App& app) {
      app.states().manage("state", state_);
      app.states().manage(platform::kSaveScopeKey, scope_);
      return ok();
    };
    // gtest's ASSERT macros contain a return and can't be used in a constructor, hence EXPECT.
    EXPECT_TRUE(app_->start(std::move(parts)));
  }
  ~HttpCommandsTest() override {
    // The app goes before its folder is deleted. Left to the members' own destruction, it would
    // still be standing while its files vanish.
    app_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Targets are matched by prefix and the first match wins, so "/404/clip.mp4" and "/404.amr" both
  // get the 404. Whatever matches nothing gets the 11-byte JSON object at the end, including
  // "/v/big.mp4", which doesn't start with "/big".
  Answer answer(const test::RecordedRequest& request) {
    if (request.target.starts_with("/big")) return respond(200, big_);
    if (request.target.starts_with("/404")) return respond(404, "<h1>missing</h1>");
    if (request.target.starts_with("/controls")) return respond(200, controls_body());
    if (request.target.starts_with("/gbk")) {
      return respond(200, "\xD6\xD0", {"Content-Type: text/plain; charset=gbk"});
    }
    if (request.target.starts_with("/null")) return respond(200, "null");
    if (request.target.starts_with("/html")) return respond(200, "<p>hi</p>");
    if (request.target.starts_with("/empty")) return respond(200);
    if (request.target.starts_with("/named")) return respond(200, request.target);
    // Promises 50 bytes, sends three and closes, so the download breaks inside the body.
    if (request.target.starts_with("/cut")) {
      return Answer{"HTTP/1.1 200 OK\r\nContent-Length: 50\r\nConnection: close\r\n\r\nabc"};
    }
    if (request.target.starts_with("/away")) return test::redirect(302, other_.url("/x"));
    if (request.target.starts_with("/stall")) {
      Answer answer{"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nabc"};
      answer.hold_open = true;  // then silence
      return answer;
    }
    return respond(200, "{\"ok\":true}");
  }

  // A call that gets no answer is recorded as a failure and replaced by a failed placeholder, so
  // the caller can go on without checking for an empty optional.
  platform::memory::PageAnswer call(const std::string& command, json args) {
    auto answer = app_->page_invoke_wait("main", command, std::move(args));
    EXPECT_TRUE(answer) << command;
    return answer.value_or(platform::memory::PageAnswer{false, "no answer"});
  }
  // Folds a failed call into an object with an "error" key, so a test can compare success and
  // failure in the same way.
  json proxy(const std::string& url, const std::string& method, const std::string& headers,
             const std::string& body) {
    auto answer = call("proxy_http_request",
                       {{"url", url}, {"method", method}, {"headers", headers}, {"body", body}});
    return answer.ok ? answer.value : json{{"error", answer.value}};
  }
  json upload(const std::string& url, const std::string& base64, const std::string& name,
              const std::string& type, const std::string& token) {
    auto answer = call("upload_file_multipart", {{"url", url},
                                                 {"fileBase64", base64},
                                                 {"fileName", name},
                                                 {"contentType", type},
                                                 {"token", token}});
    return answer.ok ? answer.value : json{{"error", answer.value}};
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(api_.port()); }

  runtime::Runtime runtime_{2, 1};
  TestServer api_;
  TestServer other_;
  std::filesystem::path dir_;
  std::shared_ptr<db::AppState> state_ = std::make_shared<db::AppState>();
  std::shared_ptr<platform::SaveScope> scope_ = std::make_shared<platform::SaveScope>();
  std::string big_ = byte_pattern(std::size_t{6} << 20);  // past the first writeback step
  std::unique_ptr<platform::memory::MemoryApp> app_;
};

TEST_F(HttpCommandsTest, ProxyMethodsHeadersAndBodies) {
  // The method's case doesn't matter: "post" goes out as POST. A POST with a body also gets a JSON
  // Content-Type, placed after the page's own headers.
  EXPECT_EQ(proxy(api_.url("/a"), "post", R"({"token":"t1"})", "{\"x\":1}"),
            (json{{"status", 200}, {"body", "{\"ok\":true}"}}));
  EXPECT_EQ(api_.requests().back().raw,
            "POST /a HTTP/1.1\r\nHost: " + host() +
                "\r\nAccept: */*\r\ntoken: t1\r\nContent-Type: "
                "application/json\r\nContent-Length: 7\r\n\r\n{\"x\":1}");
  // PATCH is not passed on: the request goes out as a GET, and its body is dropped.
  proxy(api_.url("/b"), "PATCH", "", "{\"x\":1}");
  EXPECT_EQ(api_.requests().back().raw,
            "GET /b HTTP/1.1\r\nHost: " + host() + "\r\nAccept: */*\r\n\r\n");
  // The headers argument is valid JSON but no object, and counts as no headers at all. A DELETE
  // loses its body as the GET above does.
  proxy(api_.url("/c"), "delete", "[]", "{\"x\":1}");
  EXPECT_EQ(api_.requests().back().raw,
            "DELETE /c HTTP/1.1\r\nHost: " + host() + "\r\nAccept: */*\r\n\r\n");
  // Header values that aren't strings are skipped, so neither "n" nor its 2 is sent. The empty
  // body leaves out Content-Type and Content-Length as well.
  proxy(api_.url("/d"), "Put", R"({"a":"1","n":2})", "");
  EXPECT_EQ(api_.requests().back().raw,
            "PUT /d HTTP/1.1\r\nHost: " + host() + "\r\nAccept: */*\r\n\r\n");

  // An HTTP error status is an ordinary answer for the proxy, with its body; the download commands
  // below turn the same 404 into a failure.
  EXPECT_EQ(proxy(api_.url("/404"), "GET", "{}", ""),
            (json{{"status", 404}, {"body", "<h1>missing</h1>"}}));
  EXPECT_EQ(proxy(api_.url("/gbk"), "GET", "{}", "")["body"], "\xE4\xB8\xAD");
  EXPECT_EQ(proxy(api_.url("/empty"), "GET", "{}", "")["body"], "");
}

TEST_F(HttpCommandsTest, ProxyRefusesBadInputBeforeSending) {
  const std::size_t before = api_.connections();
  EXPECT_EQ(proxy(api_.url("/a"), "GET", R"({"X-A":"a\nb"})", "")["error"], "builder error");
  EXPECT_EQ(proxy("ftp://127.0.0.1/x", "GET", "{}", "")["error"],
            "builder error for url (ftp://127.0.0.1/x)");
  EXPECT_EQ(proxy("nonsense", "GET", "{}", "")["error"], "builder error");
  EXPECT_EQ(api_.connections(), before);
  // This request does reach the server, so it has to come after the connection count is compared.
  EXPECT_EQ(proxy(api_.url("/cut"), "GET", "{}", "")["error"], "error decoding response body");
  // Leaves out method, headers and body: missing arguments fail the call instead of taking
  // defaults.
  auto missing = call("proxy_http_request", {{"url", api_.url("/")}});
  EXPECT_FALSE(missing.ok);
}

TEST_F(HttpCommandsTest, TokenOnlyReachesTheChatService) {
  proxy(other_.url("/direct"), "GET", R"({"token":"secret"})", "");
  EXPECT_FALSE(other_.requests().back().header("token"));
  // The first hop goes to the chat service and carries the token; the redirect to the other host
  // must leave it behind, although the client follows it.
  EXPECT_EQ(proxy(api_.url("/away"), "GET", R"({"token":"secret"})", "")["body"], "other");
  EXPECT_EQ(api_.requests().back().header("token"), "secret");
  EXPECT_FALSE(other_.requests().back().header("token"));
  upload(other_.url("/up"), "", "a.png", "image/png", "secret");
  EXPECT_FALSE(other_.requests().back().header("token"));
}

TEST_F(HttpCommandsTest, UploadBuildsTheMultipartBody) {
  // The file name holds a quote, a line break and UTF-8 text. In the part's header the quote
  // becomes \" and CR LF becomes %0D%0A, so the name can't end its quoted string or its line,
  // while the UTF-8 bytes stay as they are. The file's content ends in a NUL, which has to survive
  // too.
  const json result = upload(api_.url("/up"), net::base64_encode(std::string("PNG\0", 4)),
                             "a\"b\r\n\xe5\x9b\xbe.png", "image/png", "tk");
  EXPECT_EQ(result, (json{{"status", 200}, {"body", {{"ok", true}}}}));
  const test::RecordedRequest request = api_.requests().back();
  const std::string type = "Content-Type: multipart/form-data; boundary=";
  const std::size_t at = request.raw.find(type);
  ASSERT_NE(at, std::string::npos) << request.raw;
  // Four groups of 16 characters and three dashes make 67. The boundary differs between requests,
  // so it is read from the request and then used to build the expected body.
  const std::string boundary = request.raw.substr(at + type.size(), 67);
  EXPECT_TRUE(text_shape::matches(
      boundary, "xxxxxxxxxxxxxxxx-xxxxxxxxxxxxxxxx-xxxxxxxxxxxxxxxx-xxxxxxxxxxxxxxxx"))
      << boundary;
  const std::string body =
      "--" + boundary +
      "\r\nContent-Disposition: form-data; name=\"file\"; "
      "filename=\"a\\\"b%0D%0A\xe5\x9b\xbe.png\"\r\nContent-Type: image/png\r\n\r\n" +
      std::string("PNG\0", 4) + "\r\n--" + boundary + "--\r\n";
  EXPECT_EQ(request.raw, "POST /up HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(api_.port()) +
                             "\r\nAccept: */*\r\n" + type + boundary +
                             "\r\ntoken: tk\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\n\r\n" + body);

  // A body of "null" is valid JSON and comes back as null. The two answers after it are not JSON,
  // the empty one included, and come back as text under "raw". The empty token given here sends no
  // token header.
  EXPECT_EQ(upload(api_.url("/null"), "", "a", "image/png", "")["body"], nullptr);
  EXPECT_FALSE(api_.requests().back().header("token"));
  EXPECT_EQ(upload(api_.url("/html"), "", "a", "image/png", "")["body"],
            (json{{"raw", "<p>hi</p>"}}));
  EXPECT_EQ(upload(api_.url("/empty"), "", "a", "image/png", "")["body"], (json{{"raw", ""}}));
  EXPECT_EQ(upload(api_.url("/404"), "", "a", "image/png", "")["status"], 404);

  const std::size_t before = api_.connections();
  // An empty content type is refused like a bad header, before anything is sent.
  EXPECT_EQ(upload(api_.url("/up"), "", "a", "", "")["error"], "builder error");
  // The base64 decoder's own message reaches the page unchanged, with the offset counted in the
  // page's string.
  EXPECT_EQ(upload(api_.url("/up"), "AAAA\n", "a", "image/png", "")["error"],
            "Invalid symbol 10, offset 4.");
  EXPECT_EQ(upload(api_.url("/up"), "data:image/png;base64,AAAA", "a", "image/png", "")["error"],
            "Invalid symbol 58, offset 4.");
  EXPECT_EQ(upload(api_.url("/up"), "AB", "a", "image/png", "")["error"], "Invalid padding");
  EXPECT_EQ(api_.connections(), before);
}

// What the page receives is bounded, not only the bytes read: a body whose answer would pass
// the bound once its control characters are escaped fails as too large a body does.
TEST_F(HttpCommandsTest, TheBridgesAnswerIsBoundedAsWrittenForThePage) {
  // The limit is 256 MiB. The body is 47185920 bytes and is read without trouble, but six times
  // that is 283115520, past the limit.
  const std::string too_large = "response body too large (limit 268435456 bytes)";
  EXPECT_EQ(proxy(api_.url("/controls"), "GET", "", ""), (json{{"error", too_large}}));
  EXPECT_EQ(upload(api_.url("/controls"), "", "a.txt", "text/plain", ""),
            (json{{"error", too_large}}));
}

TEST_F(HttpCommandsTest, VideosAreCachedOnce) {
  const std::filesystem::path videos = dir_ / "chat" / "u1" / "videos";
  auto missing = call("download_video", {{"url", api_.url("/404/clip.mp4")}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, "http 404");
  EXPECT_FALSE(std::filesystem::exists(videos / video_file(api_.url("/404/clip.mp4"))));

  auto cut = call("download_video", {{"url", api_.url("/cut/clip.mp4")}});
  EXPECT_EQ(cut.value, "error decoding response body");
  // The broken download has created the folder but left nothing in it, not even under a temporary
  // name. A partial file under the final name would be played as the cached video from then on.
  EXPECT_TRUE(std::filesystem::is_empty(videos));

  const std::size_t before = api_.requests().size();
  auto first = call("download_video", {{"url", api_.url("/v/clip01.mp4?sig=1")}});
  ASSERT_TRUE(first.ok) << first.value;
  EXPECT_EQ(first.value, net::base64_encode(std::string("{\"ok\":true}")));
  // The name is computed here without the query, so the signature in the link has no part in it;
  // that is why the second call, signed anew, finds the file.
  EXPECT_TRUE(std::filesystem::is_regular_file(videos / video_file(api_.url("/v/clip01.mp4"))));
  auto second = call("download_video", {{"url", api_.url("/v/clip01.mp4?sig=2")}});
  EXPECT_EQ(second.value, first.value);
  // Two calls made one request: the second was answered from the file.
  EXPECT_EQ(api_.requests().size(), before + 1);
  EXPECT_FALSE(api_.requests().back().header("token"));

  auto empty = call("download_video", {{"url", api_.url("/empty/e.mp4")}});
  // An empty body is a success, with an empty answer and an empty file.
  EXPECT_EQ(empty.value, "");
  EXPECT_EQ(std::filesystem::file_size(videos / video_file(api_.url("/empty/e.mp4"))), 0u);
}

// An empty cached file is no video (a power loss emptied it before it reached the disk): it is
// downloaded again and replaced.
TEST_F(HttpCommandsTest, AnEmptyCachedVideoIsDownloadedAgain) {
  const std::filesystem::path videos = dir_ / "chat" / "u1" / "videos";
  const std::string url = api_.url("/v/emptied.mp4");
  std::filesystem::create_directories(videos);
  // Opening the stream creates the empty file, and nothing is written to it.
  std::ofstream(videos / video_file(url)).flush();
  ASSERT_EQ(std::filesystem::file_size(videos / video_file(url)), 0u);
  const std::size_t before = api_.requests().size();
  auto answer = call("download_video", {{"url", url}});
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value, net::base64_encode(std::string("{\"ok\":true}")));
  EXPECT_EQ(api_.requests().size(), before + 1);
  // The size of {"ok":true}, the server's default answer.
  EXPECT_EQ(std::filesystem::file_size(videos / video_file(url)), 11u);
}

// Whichever file step fails, the answer is the system's own message: the videos folder that
// cannot be made, the cached file that cannot be read, the new file that cannot be written.
TEST_F(HttpCommandsTest, VideoFileFailuresAnswerTheSystemMessage) {
  const std::filesystem::path videos = dir_ / "chat" / "u1" / "videos";
  // Files may hold 4 bytes at most while the new file is written (a limit that holds for root
  // too); the signal of a write beyond it is ignored, so the write fails instead.
  rlimit files{};
  ::getrlimit(RLIMIT_FSIZE, &files);
  const auto no_limit = [files] { ::setrlimit(RLIMIT_FSIZE, &files); };
  const auto small_files = [files] {
    rlimit small = files;
    // Lowers the soft limit alone. A process without privileges may raise that again up to the
    // hard limit, but couldn't undo a lowered hard limit.
    small.rlim_cur = 4;
    ::setrlimit(RLIMIT_FSIZE, &small);
  };
  const auto old_signal = std::signal(SIGXFSZ, SIG_IGN);
  struct Case {
    const char* what;
    std::string url;
    std::function<void()> prepare;
    std::string error;
  };
  // The order matters: the last case puts a plain file where the videos folder was, and the other
  // two need that folder. For the unwritable file the server sends its default 11 bytes, already
  // more than the 4 allowed.
  const std::vector<Case> cases = {
      {"cached file unreadable", api_.url("/v/dir.mp4"),
       [&] { std::filesystem::create_directories(videos / video_file(api_.url("/v/dir.mp4"))); },
       "Is a directory (os error 21)"},
      {"new file unwritable", api_.url("/v/big.mp4"), small_files, "File too large (os error 27)"},
      {"folder impossible", api_.url("/v/clip.mp4"),
       [&] {
         // The earlier cases left a folder here, and a file can't be created under the same name
         // until it is gone.
         std::filesystem::remove_all(videos);
         std::ofstream(videos) << "not a folder";
       },
       "Not a directory (os error 20)"},
  };
  for (const Case& c : cases) {
    c.prepare();
    const auto answer = call("download_video", {{"url", c.url}});
    // The limit holds for the whole process, so it is lifted as soon as the call is over, before
    // the checks might write output of their own.
    no_limit();
    EXPECT_FALSE(answer.ok) << c.what;
    EXPECT_EQ(answer.value, c.error) << c.what;
  }
  std::signal(SIGXFSZ, old_signal);
  EXPECT_FALSE(std::filesystem::exists(videos / video_file(api_.url("/v/big.mp4"))));
}

// Two videos whose URLs end in the same file name each play their own bytes.
TEST_F(HttpCommandsTest, VideosThatShareAFileNameKeepTheirOwnFiles) {
  // The server echoes the target as the body, so each answer shows which URL its bytes came from.
  auto a = call("download_video", {{"url", api_.url("/named/a/clip.mp4")}});
  auto b = call("download_video", {{"url", api_.url("/named/b/clip.mp4")}});
  ASSERT_TRUE(a.ok && b.ok) << a.value << b.value;
  EXPECT_EQ(a.value, net::base64_encode(std::string("/named/a/clip.mp4")));
  EXPECT_EQ(b.value, net::base64_encode(std::string("/named/b/clip.mp4")));
  const std::size_t requests = api_.requests().size();
  EXPECT_EQ(call("download_video", {{"url", api_.url("/named/a/clip.mp4")}}).value, a.value);
  EXPECT_EQ(api_.requests().size(), requests) << "read from its file";
}

// A server that stops sending fails the video and the voice download after 30 s without a
// byte, and no video file is left behind. (Its own CTest entry: it waits the 30 s while the
// other tests run; both downloads wait at once.)
TEST_F(HttpCommandsTest, DownloadsStallAfterThirtySecondsWithoutData) {
  const std::string video_url = api_.url("/stall/long.mp4");
  const std::string voice_url = api_.url("/stall/long.amr");
  // Both calls are started before either is waited for, so the test takes about 30 s and not 60.
  auto video = app_->page_invoke("main", "download_video", {{"url", video_url}});
  auto voice = app_->page_invoke("main", "download_voice_base64", {{"url", voice_url}});
  for (auto* pending : {&video, &voice}) {
    // The 15 s beyond the stall limit allow for a slow machine. Asserting here keeps a hanging
    // download from blocking the test in get().
    ASSERT_EQ(pending->wait_for(std::chrono::seconds(45)), std::future_status::ready)
        << "no answer: the download hangs";
  }
  const platform::memory::PageAnswer video_answer = video.get();
  const platform::memory::PageAnswer voice_answer = voice.get();
  EXPECT_FALSE(video_answer.ok);
  EXPECT_EQ(video_answer.value,
            "download stalled for url (" + video_url + "): no data received for 30 seconds");
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "chat" / "u1" / "videos"));
  EXPECT_FALSE(voice_answer.ok);
  EXPECT_EQ(voice_answer.value,
            "download stalled for url (" + voice_url + "): no data received for 30 seconds");
}

// Quitting while downloads wait on a silent server: the runtime's shut-down, which the backend
// runs before the app goes, answers the pages' calls while the app still stands. (Answered any
// later, they would reach a freed app: AddressSanitizer reports that in the sanitizer build.)
TEST_F(HttpCommandsTest, QuitWithDownloadsInFlight) {
  const std::vector<std::string> commands = {"download_video", "download_voice_base64"};
  for (std::size_t i = 0; i < commands.size(); ++i) {
    // Sent as a raw page message, which gives no future to wait on; the answers are later read
    // from the page's deliveries and matched by id.
    app_->page_message("main", json{{"id", i + 1},
                                    {"kind", "invoke"},
                                    {"cmd", commands[i]},
                                    {"args", {{"url", api_.url("/stall/" + std::to_string(i))}}}}
                                   .dump());
  }
  // Waits up to 10 s (1000 times 10 ms) until the server has recorded both requests. Without this
  // the shut-down could come before the downloads are in flight, and the test would prove nothing.
  for (int i = 0; i < 1000 && api_.requests().size() < commands.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(api_.requests().size(), commands.size());

  // The order is the point of the test: the shut-down ends the calls, the main queue is drained,
  // and the answers are read, all while the app exists.
  runtime_.shutdown();
  app_->drain_main();
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    expected.push_back(
        platform::answer_item(static_cast<std::int64_t>(i + 1), false,
                              "command " + commands[i] + " ended without an answer"));
  }
  std::vector<std::string> answers = app_->page_deliveries("main");
  // The two downloads can end in either order, so the answers are sorted before they are compared.
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers, expected);
  // Destroyed here, within the test and after the shut-down, so that a call still holding on to
  // the app would show up now.
  app_.reset();
}

TEST_F(HttpCommandsTest, VoiceClips) {
  auto voice = call("download_voice_base64", {{"url", api_.url("/voice.amr")}});
  ASSERT_TRUE(voice.ok);
  EXPECT_EQ(voice.value, net::base64_encode(std::string("{\"ok\":true}")));
  auto missing = call("download_voice_base64", {{"url", api_.url("/404.amr")}});
  EXPECT_FALSE(missing.ok);
  // As with videos, a status other than success fails the command, and the page gets no body.
  EXPECT_EQ(missing.value, "http 404");
}

// `save_file_from_url` as the page calls it: the body streamed into the chosen file, which is
// replaced whole or not at all; only paths the save dialog returned; the token only for the
// chat service; and a download dropped at quit leaves nothing behind.
class FileSaveTest : public HttpCommandsTest {
 protected:
  FileSaveTest() { std::filesystem::create_directories(dir_ / "downloads"); }

  static std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void write_all(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  // A path the save dialog returned.
  std::filesystem::path chosen(const std::string& name) {
    const std::filesystem::path path = dir_ / "downloads" / name;
    // Allows the path as the dialog would. Tests that expect a save to work must come through here
    // first; the file itself isn't created.
    scope_->allow(path);
    return path;
  }

  // A token is passed unless the test says otherwise, and std::nullopt leaves the argument out
  // altogether, which is not the same as an empty string.
  platform::memory::PageAnswer save(const std::string& url, const std::filesystem::path& path,
                                    std::optional<std::string> token = "secret") {
    json args{{"url", url}, {"path", path.string()}};
    if (token) args["token"] = *token;
    return call("save_file_from_url", std::move(args));
  }

  // The names in the download folder.
  std::vector<std::string> folder() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "downloads")) {
      names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives no fixed order. Listing the folder whole also brings any leftover
    // temporary file to light.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(FileSaveTest, TheBodyReplacesTheChosenFileWhole) {
  const auto target = chosen("big.bin");
  write_all(target, "old");
  ::chmod(target.c_str(), 0600);
  const auto answer = save(api_.url("/big"), target);
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value, (json{{"status", 200}, {"bytes", big_.size()}}));
  EXPECT_EQ(read_all(target), big_);
  // The new file takes over the old one's permissions, so replacing a private file doesn't open it
  // to others.
  EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0600));
  EXPECT_EQ(folder(), std::vector<std::string>{"big.bin"});
}

TEST_F(FileSaveTest, AFailedDownloadLeavesTheOldFileAndNoPart) {
  const auto target = chosen("report.pdf");
  write_all(target, "old");
  const auto cut = save(api_.url("/cut"), target);
  EXPECT_FALSE(cut.ok);
  EXPECT_EQ(cut.value, "error decoding response body");
  // Unlike a broken transfer, a refused one answers successfully with the status and no "bytes",
  // so the page has to look at the status. The old file stays in both cases.
  const auto missing = save(api_.url("/404"), target);
  ASSERT_TRUE(missing.ok);
  EXPECT_EQ(missing.value, (json{{"status", 404}}));
  const auto refused =
      save("http://127.0.0.1:" + std::to_string(test::closed_port()) + "/x", target);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(read_all(target), "old");
  EXPECT_EQ(folder(), std::vector<std::string>{"report.pdf"});
  // Nothing there before: nothing there after.
  const auto fresh = chosen("fresh.pdf");
  EXPECT_FALSE(save(api_.url("/cut"), fresh).ok);
  EXPECT_EQ(folder(), std::vector<std::string>{"report.pdf"});
}

TEST_F(FileSaveTest, OnlyPathsTheSaveDialogReturnedAreWritten) {
  // The returned path isn't needed; the call is made to allow this one file.
  chosen("a.txt");
  const std::size_t before = api_.connections();
  const std::vector<std::filesystem::path> refused = {
      dir_ / "downloads" / "b.txt",                 // never chosen
      dir_ / "downloads" / "sub" / ".." / "b.txt",  // the same after its dot steps
      "downloads/a.txt",                            // not absolute
      dir_ / "a.txt",                               // another folder
  };
  for (const auto& path : refused) {
    const auto answer = save(api_.url("/"), path);
    EXPECT_FALSE(answer.ok) << path;
    // The message quotes the path as the page gave it, with its dot steps still in place.
    EXPECT_EQ(answer.value, platform::forbidden_path_text(path.string()));
  }
  EXPECT_EQ(api_.connections(), before);  // nothing fetched
  EXPECT_EQ(folder(), std::vector<std::string>{});
  // Its dot steps removed, a chosen path is the chosen one.
  ASSERT_TRUE(save(api_.url("/"), dir_ / "downloads" / "sub" / ".." / "a.txt").ok);
  // The folder "sub" doesn't exist, so the dot steps must have been removed from the path's text;
  // the file system could not have followed them.
  EXPECT_EQ(read_all(dir_ / "downloads" / "a.txt"), "{\"ok\":true}");
}

TEST_F(FileSaveTest, TheTokenGoesOnlyToTheChatService) {
  // One choice covers all four saves below: a path stays allowed after it has been written.
  const auto target = chosen("f.bin");
  ASSERT_TRUE(save(api_.url("/f"), target).ok);
  EXPECT_EQ(api_.requests().back().header("token"), "secret");
  ASSERT_TRUE(save(other_.url("/f"), target).ok);
  EXPECT_FALSE(other_.requests().back().header("token"));
  // A redirect from the service to another host leaves the token behind.
  ASSERT_TRUE(save(api_.url("/away"), target).ok);
  // Shows that the redirect was followed, so the missing token isn't explained by a request that
  // was not made.
  EXPECT_EQ(read_all(target), "other");
  EXPECT_FALSE(other_.requests().back().header("token"));
  // Without a token none is sent.
  ASSERT_TRUE(save(api_.url("/f"), target, std::nullopt).ok);
  EXPECT_FALSE(api_.requests().back().header("token"));
}

// Quitting while a download waits on a silent server: the call is dropped (answered while the
// app stands) and its temporary file goes with it; the old file stays.
TEST_F(FileSaveTest, ADownloadDroppedAtQuitLeavesNothingBehind) {
  const auto target = chosen("slow.bin");
  write_all(target, "old");
  app_->page_message("main", json{{"id", 1},
                                  {"kind", "invoke"},
                                  {"cmd", "save_file_from_url"},
                                  {"args", {{"url", api_.url("/stall")}, {"path", target}}}}
                                 .dump());
  // Waits up to 10 s for the request to arrive, so that the quit falls in the middle of the
  // download.
  for (int i = 0; i < 1000 && api_.requests().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(api_.requests().size(), 1u);
  // The part lies in the same folder as its target. There is no further wait, so it must exist by
  // the time the server has recorded the request.
  EXPECT_EQ(folder().size(), 2u);  // the target and the part under way

  runtime_.shutdown();
  app_->drain_main();
  // The dropped call still gets exactly one answer, under the id of the message above, so the page
  // isn't left waiting.
  EXPECT_EQ(app_->page_deliveries("main"),
            std::vector<std::string>{platform::answer_item(
                1, false, "command save_file_from_url ended without an answer")});
  EXPECT_EQ(folder(), std::vector<std::string>{"slow.bin"});
  EXPECT_EQ(read_all(target), "old");
  app_.reset();
}

}  // namespace
}  // namespace varnik
