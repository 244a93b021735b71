// Stopping the gateway with work in flight: requests waiting for the front end, an open
// WebSocket session, an idle keep-alive connection. Every task ends, nothing is left waiting.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <future>

#include "gateway_host.hpp"

namespace varnik::testing {
namespace {

// A plain socket to the gateway; -1 when the connection is refused.
int connect_to(unsigned port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<std::uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void send_text(int fd, const std::string& text) {
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// Reads until the peer closes; the bytes read.
std::string read_to_end(int fd) {
  std::string out;
  char buffer[1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

TEST(GatewayStop, EndsEveryTaskWithWorkInFlight) {
  GatewayHost host;  // the fake front end never answers
  const unsigned port = host.port();
  ASSERT_NE(port, 0u);

  auto send = std::async(std::launch::async, [&] {
    return curl("-X POST " + bearer() + " -H 'Content-Type: application/json' --data-binary " +
                quote(R"({"targetType":"user","targetId":"u1","content":"hi"})") + " " +
                quote(host.url("/sendMessage")));
  });
  auto query = std::async(std::launch::async,
                          [&] { return curl(bearer() + " " + quote(host.url("/topGroup"))); });
  ASSERT_TRUE(host.wait_emitted(2));

  const int session = connect_to(port);
  ASSERT_GE(session, 0);
  send_text(session,
            "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
            "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
  char head[512];
  ASSERT_GT(::read(session, head, sizeof head), 0);
  EXPECT_EQ(std::string(head, 12), "HTTP/1.1 101");
  const int idle = connect_to(port);
  ASSERT_GE(idle, 0);
  for (int i = 0; i < 500 && host.state().events.receiver_count() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(host.state().events.receiver_count(), 1u);

  gateway::stop_gateway(host.state());

  EXPECT_EQ(host.state().tasks.size(), 0u);
  EXPECT_EQ(host.state().events.receiver_count(), 0u);
  EXPECT_EQ(host.state().pending_sends.size(), 0u);
  EXPECT_EQ(host.state().pending_top_group.size(), 0u);
  // The waiting requests end without an answer; the session and the idle connection are closed.
  EXPECT_EQ(send.get().status, 0);
  EXPECT_EQ(query.get().status, 0);
  EXPECT_EQ(read_to_end(session), "");
  EXPECT_EQ(read_to_end(idle), "");
  ::close(session);
  ::close(idle);
  // Nothing listens any more, and a second stop changes nothing.
  EXPECT_EQ(connect_to(port), -1);
  gateway::stop_gateway(host.state());
  EXPECT_EQ(host.state().tasks.size(), 0u);
}

}  // namespace
}  // namespace varnik::testing
