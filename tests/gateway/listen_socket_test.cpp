// The gateway's sockets are close-on-exec from the start: neither the listening socket, nor an
// accepted connection, nor the connection of the settings screen's test passes to a process the
// program starts.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "gateway/listen_socket.hpp"
#include "gateway_host.hpp"

namespace varnik::testing {
namespace {

struct GatewaySocket {
  int fd = -1;
  bool listening = false;
  bool close_on_exec = false;
};

// This process's open sockets.
std::vector<int> open_sockets() {
  std::vector<int> found;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return found;
  while (const dirent* entry = ::readdir(dir)) {
    const int fd = std::atoi(entry->d_name);
    struct stat info {};
    if (entry->d_name[0] != '.' && ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode)) {
      found.push_back(fd);
    }
  }
  ::closedir(dir);
  return found;
}

// This process's sockets bound to `port` on this side: the gateway's own (a client's socket has
// the port on its peer's side).
std::vector<GatewaySocket> sockets_on(unsigned port) {
  std::vector<GatewaySocket> found;
  for (const int fd : open_sockets()) {
    sockaddr_storage local{};
    socklen_t size = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
        local.ss_family != AF_INET ||
        ntohs(reinterpret_cast<const sockaddr_in&>(local).sin_port) != port) {
      continue;
    }
    int accepting = 0;
    socklen_t length = sizeof accepting;
    ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &length);
    found.push_back({fd, accepting != 0, (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0});
  }
  return found;
}

TEST(GatewaySockets, TheListenerAndEveryAcceptedConnectionAreCloseOnExec) {
  GatewayHost host;
  RawConnection http(host.port());
  RawConnection websocket(host.port());
  ASSERT_TRUE(http.open());
  ASSERT_TRUE(websocket.open());
  http.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_EQ(http.read(12), "HTTP/1.1 200");
  websocket.send(
      "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
      "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
  ASSERT_EQ(websocket.read(12), "HTTP/1.1 101");

  const auto found = sockets_on(host.port());
  ASSERT_EQ(found.size(), 3u);  // the listener and the two connections
  EXPECT_EQ(std::count_if(found.begin(), found.end(), [](const auto& s) { return s.listening; }),
            1);
  for (const GatewaySocket& socket : found) {
    EXPECT_TRUE(socket.close_on_exec)
        << "descriptor " << socket.fd << (socket.listening ? " (the listener)" : "");
  }
}

// This process's TCP sockets that are still connecting, each with whether it is close-on-exec.
std::vector<bool> connecting_sockets() {
  std::vector<bool> found;
  for (const int fd : open_sockets()) {
    tcp_info state{};
    socklen_t size = sizeof state;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &state, &size) != 0 ||
        state.tcpi_state != TCP_SYN_SENT) {
      continue;
    }
    found.push_back((::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0);
  }
  return found;
}

// The settings screen's test of the gateway connects to its address: that socket, too, is
// close-on-exec from the start. The address here is a listener whose backlog is full, so the
// test's connection stays in its connecting state until the test gives up on it.
TEST(GatewaySockets, TheSettingsTestsConnectionIsCloseOnExec) {
  GatewayHost host;
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  socklen_t size = sizeof at;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size), 0);
  // The one connection a backlog of 0 holds; the next one's handshake is not answered.
  const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  {
    const std::scoped_lock lock(host.state().config_mutex);
    host.state().config.bind_addr =
        gateway::Endpoint(asio::ip::address_v4::loopback(), ntohs(at.sin_port));
  }
  // The test gives up on its connection after half a second: on a busy machine that may pass
  // before this thread has looked, so the test runs again until its connection is seen.
  std::vector<bool> seen;
  for (int round = 0; round < 50 && seen.empty(); ++round) {
    std::atomic<bool> done{false};
    std::thread test([&] {
      (void)host.invoke("test_gateway");
      done = true;
    });
    while (seen.empty() && !done) {
      seen = connecting_sockets();
      if (seen.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    test.join();
  }
  ::close(filler);
  ::close(listener);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen.front());
}

// The listener asks whether a connection waits before it makes room for one: only one that has
// come and is not accepted yet counts.
TEST(GatewaySockets, AConnectionWaitsFromItsArrivalToItsAccept) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io);
  ASSERT_FALSE(gateway::listen_on(acceptor,
                                  asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)));
  EXPECT_FALSE(gateway::connection_waiting(acceptor));
  RawConnection client(acceptor.local_endpoint().port());
  ASSERT_TRUE(client.open());
  bool waiting = false;
  for (int i = 0; i < 1000 && !waiting; ++i) {
    waiting = gateway::connection_waiting(acceptor);
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(waiting);
  auto [error, accepted] = gateway::accept_waiting(acceptor);
  ASSERT_FALSE(error) << error.message();
  EXPECT_FALSE(gateway::connection_waiting(acceptor));
  EXPECT_EQ(gateway::accept_waiting(acceptor).first, asio::error::would_block);
}

}  // namespace
}  // namespace varnik::testing
