// Settings from the environment and the settings file, saving, and the settings commands.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "gateway/settings.hpp"
#include "gateway/text.hpp"
#include "gateway_host.hpp"

namespace varnik::testing {
namespace {

using gateway::GatewayConfig;

GatewayConfig load(const TempDir& dir, const std::string& text) {
  const auto path = dir.path() / "gateway-settings.json";
  std::ofstream(path) << text;
  ::setenv("VARNIK_GATEWAY_ADDR", "127.0.0.1:9555", 1);
  ::unsetenv("VARNIK_GATEWAY_TOKEN");
  return gateway::load_gateway_settings(path, gateway::gateway_config_from_env());
}

// The build's default token (a build setting; 22 characters in the shipped build).
const std::string kBuildDefault(gateway::default_gateway_token());

TEST(GatewaySettings, EnvironmentRules) {
  struct Case {
    const char* addr;
    const char* token;
    std::string want_addr;
    std::string want_token;
  } cases[] = {
      {nullptr, nullptr, "127.0.0.1:9000", kBuildDefault},
      {" 127.0.0.1:9100", "  ", "127.0.0.1:9000", kBuildDefault},
      {"[::1]:9100", " tok ", "[::1]:9100", " tok "},
      {"localhost:9100", "t", "127.0.0.1:9000", "t"},
      {"127.0.0.1:65536", nullptr, "127.0.0.1:9000", kBuildDefault},
  };
  for (const auto& c : cases) {
    c.addr ? ::setenv("VARNIK_GATEWAY_ADDR", c.addr, 1) : ::unsetenv("VARNIK_GATEWAY_ADDR");
    c.token ? ::setenv("VARNIK_GATEWAY_TOKEN", c.token, 1) : ::unsetenv("VARNIK_GATEWAY_TOKEN");
    const auto config = gateway::gateway_config_from_env();
    EXPECT_EQ(gateway::format_socket_addr(config.bind_addr), c.want_addr);
    EXPECT_EQ(config.token, c.want_token);
    EXPECT_FALSE(config.enabled);
    EXPECT_EQ(config.request_timeout, std::chrono::seconds(15));
  }
  ::unsetenv("VARNIK_GATEWAY_TOKEN");
}

TEST(GatewaySettings, FileRules) {
  TempDir dir;
  auto full = load(dir, R"({"enabled":true,"bindAddr":" 127.0.0.1:9100 ","bearerToken":"abc"})");
  EXPECT_TRUE(full.enabled);
  EXPECT_EQ(gateway::format_socket_addr(full.bind_addr), "127.0.0.1:9100");
  EXPECT_EQ(full.token, "abc");
  auto host_name =
      load(dir, R"({"bearerToken":"  ","enabled":true,"bindAddr":"localhost:1","x":1})");
  EXPECT_TRUE(host_name.enabled);
  EXPECT_EQ(gateway::format_socket_addr(host_name.bind_addr), "127.0.0.1:9555");
  EXPECT_EQ(host_name.token, kBuildDefault);
  // A key given twice outside the settings' own keys is ignored with its member.
  auto repeated_other = load(
      dir,
      R"({"enabled":true,"x":{"a":1,"a":2},"x":3,"bindAddr":"127.0.0.1:9101","bearerToken":"b"})");
  EXPECT_TRUE(repeated_other.enabled);
  EXPECT_EQ(gateway::format_socket_addr(repeated_other.bind_addr), "127.0.0.1:9101");
  EXPECT_EQ(repeated_other.token, "b");
  for (const char* ignored : {R"({"enabled":true,"bearerToken":"a"})",
                              R"({"enabled":true,"bindAddr":"","bearerToken":"a","enabled":true})",
                              R"({"enabled":true,"bindAddr":"","bearerToken":"a"} x)",
                              R"({"enabled":"yes","bindAddr":"","bearerToken":"a"})",
                              "[true, \"127.0.0.1:1\", \"a\"]", "\xff"}) {
    auto config = load(dir, ignored);
    EXPECT_FALSE(config.enabled) << ignored;
    EXPECT_EQ(config.token, kBuildDefault) << ignored;
  }
}

// The descriptors of this process open on `path`, each with whether it is close-on-exec.
std::vector<bool> descriptors_on(const fs::path& path) {
  std::vector<bool> found;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return found;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::error_code error;
    const fs::path target = fs::read_symlink(fs::path("/proc/self/fd") / entry->d_name, error);
    if (error || target != path) continue;
    found.push_back((::fcntl(std::atoi(entry->d_name), F_GETFD) & FD_CLOEXEC) != 0);
  }
  ::closedir(dir);
  return found;
}

// The settings file is read through a close-on-exec descriptor: a process started meanwhile
// does not hold it. The file here is a pipe, so that the read waits, with the file open, until
// the test has looked.
TEST(GatewaySettings, TheFileIsReadCloseOnExec) {
  TempDir dir;
  const fs::path path = dir.path() / "gateway-settings.json";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  ::setenv("VARNIK_GATEWAY_ADDR", "127.0.0.1:9555", 1);
  GatewayConfig loaded;
  std::thread reader(
      [&] { loaded = gateway::load_gateway_settings(path, gateway::gateway_config_from_env()); });
  const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);  // once the reader has it open
  ASSERT_GE(writer, 0);
  const std::string text = R"({"enabled":true,"bindAddr":"127.0.0.1:9556","bearerToken":"t"})";
  EXPECT_EQ(::write(writer, text.data(), 1), 1);
  // The writer's open returns once the reader's is under way, which may be just before the
  // reader's descriptor is in the table: look until both are there (the reader waits for the
  // rest of the text meanwhile).
  std::vector<bool> open = descriptors_on(path);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (open.size() < 2 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    open = descriptors_on(path);
  }
  EXPECT_EQ(::write(writer, text.data() + 1, text.size() - 1),
            static_cast<ssize_t>(text.size() - 1));
  ::close(writer);
  reader.join();
  EXPECT_EQ(loaded.token, "t");
  ASSERT_EQ(open.size(), 2u);  // the reader's and the writer's, itself close-on-exec
  EXPECT_TRUE(open[0]);
  EXPECT_TRUE(open[1]);
}

TEST(GatewaySettings, SaveWritesThePrivateFileFirstThenApplies) {
  GatewayHost host;
  auto saved = host.invoke(
      "save_gateway_settings",
      {{"settings",
        {{"enabled", true}, {"bindAddr", " 127.0.0.1:9123 "}, {"bearerToken", " t2 "}}}});
  ASSERT_TRUE(saved.ok) << saved.value;
  EXPECT_EQ(saved.value,
            (json{{"enabled", true}, {"bindAddr", "127.0.0.1:9123"}, {"bearerToken", "t2"}}));
  const auto path = host.chat_dir() / "gateway-settings.json";
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(
      text,
      "{\n  \"enabled\": true,\n  \"bindAddr\": \"127.0.0.1:9123\",\n  \"bearerToken\": \"t2\"\n}");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(host.state().token(), "t2");
  const auto events = host.emitted();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().label, "*");
  EXPECT_EQ(events.back().event, "gateway://settings-changed");
  EXPECT_EQ(events.back().payload, (json{{"enabled", true}}));
  // The listener stays where it bound.
  EXPECT_NE(host.port(), 9123u);

  auto blank = host.invoke("save_gateway_settings",
                           {{"settings", {{"enabled", false}, {"bearerToken", " "}}}});
  EXPECT_EQ(blank.value, "Token 不能为空");
  auto bad = host.invoke(
      "save_gateway_settings",
      {{"settings", {{"enabled", false}, {"bindAddr", " 1.2.3.4:70000"}, {"bearerToken", "x"}}}});
  EXPECT_EQ(bad.value, "监听地址无效（示例 127.0.0.1:9000）：1.2.3.4:70000");

  // A failed save leaves the settings in force unchanged.
  fs::remove(path);
  fs::create_directories(path);
  auto failed = host.invoke("save_gateway_settings",
                            {{"settings", {{"enabled", false}, {"bearerToken", "t3"}}}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(host.state().token(), "t2");
  EXPECT_TRUE(host.state().enabled());
}

TEST(GatewaySettings, SettingsScreenCommands) {
  GatewayHost host;
  auto token = host.invoke("generate_gateway_token");
  ASSERT_TRUE(token.ok);
  const std::string text = token.value;
  EXPECT_EQ(text.size(), 39u);
  EXPECT_EQ(text.rfind("varnik-", 0), 0u);
  EXPECT_EQ(text[19], '4');
  // Command results keep their listed key order.
  auto settings = host.invoke("get_gateway_settings");
  EXPECT_EQ(settings.value["bearerToken"], kToken);
  EXPECT_EQ(
      settings.text,
      std::string(R"({"enabled":true,"bindAddr":"127.0.0.1:0","bearerToken":")") + kToken + "\"}");
  auto test = host.invoke("test_gateway");
  ASSERT_TRUE(test.ok);
  EXPECT_EQ(test.value["bindAddr"], "127.0.0.1:0");
  EXPECT_EQ(test.value["clientCount"], 0);
  EXPECT_EQ(test.text.substr(0, 30), R"({"enabled":true,"bindAddr":"12)");
  auto status = host.invoke("get_gateway_status");
  EXPECT_EQ(status.text,
            R"({"enabled":true,"connectedCount":0,"authenticatedCount":0,"uid":null,"name":null})");
  EXPECT_EQ(status.value, (json{{"enabled", true},
                                {"connectedCount", 0},
                                {"authenticatedCount", 0},
                                {"uid", nullptr},
                                {"name", nullptr}}));
  ASSERT_TRUE(
      host.invoke("gateway_publish_event",
                  {{"event", {{"event", "onLogin"}, {"payload", {{"uid", "u"}, {"name", "N"}}}}}})
          .ok);
  status = host.invoke("get_gateway_status");
  EXPECT_EQ(status.value["uid"], "u");
  EXPECT_EQ(status.value["name"], "N");
}

// A token must not be predictable from earlier output of the same process: a generator whose state
// lives in the process hands a forked child the very token its parent makes next.
TEST(GatewaySettings, TokensDoNotRepeatAcrossFork) {
  (void)gateway::generate_gateway_token();  // whatever state the generator keeps is set up now
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string token = gateway::generate_gateway_token();
    (void)!::write(pipe_fds[1], token.data(), token.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  const std::string parent = gateway::generate_gateway_token();
  std::string from_child(64, '\0');
  const ssize_t got = ::read(pipe_fds[0], from_child.data(), from_child.size());
  ::close(pipe_fds[0]);
  ::waitpid(child, nullptr, 0);
  ASSERT_GT(got, 0);
  from_child.resize(static_cast<std::size_t>(got));
  EXPECT_EQ(from_child.size(), 39u);
  EXPECT_NE(from_child, parent);
}

TEST(GatewayText, WhiteSpaceTrimAndTokenCompare) {
  EXPECT_EQ(gateway::trim_white_space("\u3000\u00a0 a b\t\u2029"), "a b");
  EXPECT_EQ(gateway::trim_white_space("\u200b"), "\u200b");  // not White_Space
  EXPECT_TRUE(gateway::is_blank("\u3000\n"));
  EXPECT_TRUE(gateway::constant_time_equal("abc", "abc"));
  EXPECT_FALSE(gateway::constant_time_equal("abc", "abd"));
  EXPECT_FALSE(gateway::constant_time_equal("abc", "abcd"));
  EXPECT_EQ(gateway::base64_encode("ab"), "YWI=");
}

}  // namespace
}  // namespace varnik::testing
