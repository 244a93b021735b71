// A program the app starts (the web views' processes, which inherit every descriptor not marked
// close-on-exec) holds none of the app's own: neither the single-instance lock, socket and
// connections, nor the store's files, nor an HTTP request's sockets, nor the gateway's listener
// and the connections it has accepted. The child here is started the way those processes are,
// keeping whatever it is given.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db/chat_store.hpp"
#include "gateway/gateway_host.hpp"
#include "net/http_client.hpp"
#include "net/test_server.hpp"
#include "platform/local_files.hpp"
#include "platform/single_instance.hpp"
#include "platform/temp_dir.hpp"
#include "runtime/runtime.hpp"

extern char** environ;

namespace varnik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The descriptors of process `pid` ("self" for this one): number and what it refers to
// ("socket:[123]", "pipe:[45]", a path).
std::map<int, std::string> descriptors(const std::string& pid) {
  std::map<int, std::string> found;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/" + pid + "/fd", error)) {
    std::error_code unreadable;
    const fs::path target = fs::read_symlink(entry.path(), unreadable);
    if (!unreadable) found[std::stoi(entry.path().filename().string())] = target.string();
  }
  return found;
}

// A child that inherits everything it may: no descriptor is closed for it, as a launcher that
// hands on its descriptors does. It reads its input until this process closes it, or ends.
class InheritingChild {
 public:
  InheritingChild() {
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return;
    input_ = platform::UniqueFd(input[1]);
    const platform::UniqueFd read_end(input[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, read_end.get(), 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string program = "/bin/cat";
    char* argv[] = {program.data(), nullptr};
    // posix_spawn comes back once the child runs the new program: its close-on-exec
    // descriptors are gone by then.
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~InheritingChild() {
    if (pid_ <= 0) return;
    input_ = platform::UniqueFd();
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  InheritingChild(const InheritingChild&) = delete;
  InheritingChild& operator=(const InheritingChild&) = delete;

  bool started() const { return pid_ > 0; }
  std::map<int, std::string> descriptors() const {
    return varnik::descriptors(std::to_string(pid_));
  }

 private:
  platform::UniqueFd input_;
  pid_t pid_ = 0;
};

template <class Condition>
bool wait_until(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(ChildDescriptorsTest, AStartedProgramHoldsNoneOfTheAppsDescriptors) {
  const std::map<int, std::string> before = descriptors("self");
  platform::testing::TempDir dir;
  runtime::Runtime runtime{2, 1};

  // The single instance, with a later launch's connection waiting for its answer.
  Result<std::unique_ptr<platform::SingleInstance>> instance =
      platform::SingleInstance::claim(dir.path(), "app", platform::InstanceMessage{});
  ASSERT_TRUE(instance) << instance.error();
  std::promise<platform::HandOver> heard;
  (*instance)->serve([&heard](platform::InstanceMessage, platform::HandOver hand_over) {
    heard.set_value(std::move(hand_over));
  });
  auto later = std::async(std::launch::async, [&dir] {
    return platform::SingleInstance::claim(dir.path(), "app",
                                           platform::InstanceMessage{{"--later"}, "/"}, 20s);
  });
  auto hand_over = heard.get_future();
  ASSERT_EQ(hand_over.wait_for(10s), std::future_status::ready);
  std::optional<platform::HandOver> waiting(hand_over.get());

  // The store, its write-ahead log open.
  fs::create_directories(dir.path() / "user");
  Result<std::shared_ptr<db::ChatStore>> store = db::open_chat_db(dir.path() / "user");
  ASSERT_TRUE(store) << store.error();

  // An HTTP request whose body is still on its way.
  test::TestServer server([](const test::RecordedRequest&, std::size_t) {
    test::Answer answer{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc"};
    answer.hold_open = true;
    return answer;
  });
  asio::co_spawn(
      runtime.executor(),
      [fetch = net::fetch(net::HttpRequest{"GET", server.url("/slow")})]() mutable
      -> asio::awaitable<void> { (void)co_await std::move(fetch); },
      asio::detached);
  ASSERT_TRUE(wait_until([&] { return server.requests().size() == 1; }));

  // The gateway, listening, with a client's connection accepted and kept open.
  testing::GatewayHost gateway;
  ASSERT_NE(gateway.port(), 0u);
  testing::RawConnection client(gateway.port());
  ASSERT_TRUE(client.open());
  client.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_EQ(client.read(12), "HTTP/1.1 200");

  // The local port of a TCP socket, 0 for any other.
  const auto local_port = [](int fd) -> unsigned {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sin_family != AF_INET) {
      return 0;
    }
    return ntohs(address.sin_port);
  };
  // The test's HTTP server is no part of the app: its listening and accepted sockets (at its
  // port) are left out, as is the test's own client of the gateway.
  std::map<int, std::string> ours;
  for (const auto& [fd, target] : descriptors("self")) {
    const auto it = before.find(fd);
    if ((it == before.end() || it->second != target) && local_port(fd) != server.port() &&
        fd != client.fd()) {
      ours[fd] = target;
    }
  }
  const auto count = [&ours](std::string_view prefix) {
    return std::count_if(ours.begin(), ours.end(),
                         [prefix](const auto& entry) { return entry.second.starts_with(prefix); });
  };
  // The listener, the accepted and the connecting end of the hand-over, the HTTP connection.
  EXPECT_GE(count("socket:"), 4) << ::testing::PrintToString(ours);
  EXPECT_GE(count((dir.path() / "user" / "chat.db").string()), 2) << ::testing::PrintToString(ours);
  // The gateway's listener and the connection it accepted.
  EXPECT_EQ(
      std::count_if(ours.begin(), ours.end(),
                    [&](const auto& entry) { return local_port(entry.first) == gateway.port(); }),
      2)
      << ::testing::PrintToString(ours);

  InheritingChild child;
  ASSERT_TRUE(child.started());
  const std::map<int, std::string> inherited = child.descriptors();
  std::vector<std::string> leaked;
  for (const auto& [fd, target] : ours) {
    const auto it = inherited.find(fd);
    if (it != inherited.end() && it->second == target) {
      leaked.push_back(std::to_string(fd) + " -> " + target);
    }
  }
  EXPECT_THAT(leaked, ::testing::IsEmpty());

  waiting->taken();
  waiting.reset();
  EXPECT_EQ((*later.get())->role(), platform::InstanceRole::kHandedOver);
  // The request still waiting goes with the runtime, before the server.
  runtime.shutdown();
}

}  // namespace
}  // namespace varnik
