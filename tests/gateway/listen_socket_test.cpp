// The gateway's sockets are close-on-exec from the start: neither the listening socket nor an
// accepted connection passes to a process the program starts.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>

#include "gateway_host.hpp"

namespace varnik::testing {
namespace {

struct GatewaySocket {
  int fd = -1;
  bool listening = false;
  bool close_on_exec = false;
};

// This process's sockets bound to `port` on this side: the gateway's own (a client's socket has
// the port on its peer's side).
std::vector<GatewaySocket> sockets_on(unsigned port) {
  std::vector<GatewaySocket> found;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return found;
  while (const dirent* entry = ::readdir(dir)) {
    const int fd = std::atoi(entry->d_name);
    struct stat info {};
    if (entry->d_name[0] == '.' || ::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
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
  ::closedir(dir);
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

}  // namespace
}  // namespace varnik::testing
