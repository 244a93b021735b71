// The watch that tells a route's work that its client has gone, on a loopback connection and an
// io_context of one thread run by the test.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

#include <boost/asio/write.hpp>

#include "gateway/disconnect_watch.hpp"
#include "loopback_pair.hpp"

namespace varnik::testing {
namespace {

using asio::ip::tcp;

constexpr auto kBound = std::chrono::seconds(10);

// A byte wakes two waits on the socket: the first reads it, so the watch, woken second, finds
// nothing to read. It must wait on without holding the io_context's only thread (work queued
// behind it runs), and still learn of the reset that follows.
TEST(DisconnectWatch, AWakeUpWhoseBytesWereReadMeanwhileWatchesOn) {
  std::promise<void> behind;
  std::promise<void> ended;
  LoopbackPair connection;
  auto& server = connection.server();
  server.async_wait(tcp::socket::wait_read, [&](boost::system::error_code) {
    char byte = 0;
    (void)::recv(server.native_handle(), &byte, 1, MSG_DONTWAIT);
    asio::post(connection.io(), [&] { behind.set_value(); });
  });
  boost::beast::flat_buffer buffer(64);
  asio::co_spawn(connection.io(), gateway::watch_disconnect(server, buffer),
                 [&](std::exception_ptr) { ended.set_value(); });
  connection.run();
  const char byte = 'x';
  asio::write(connection.client(), asio::buffer(&byte, 1));

  const bool ran_behind = behind.get_future().wait_for(kBound) == std::future_status::ready;
  EXPECT_TRUE(ran_behind) << "the watch held the thread after a wake-up with nothing to read";
  auto end = ended.get_future();
  EXPECT_NE(end.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  connection.reset_client();
  EXPECT_EQ(end.wait_for(kBound), std::future_status::ready);
}

// Waits (at most kBound) until the server's side of the connection has something to report,
// then runs every handler that is ready: the watch has then seen what the client did. False
// when nothing came, or when handlers were still ready after many rounds (a watch that keeps
// waking itself).
bool settle(LoopbackPair& connection) {
  pollfd watched{connection.server().native_handle(), POLLIN, 0};
  const auto bound = std::chrono::duration_cast<std::chrono::milliseconds>(kBound);
  if (::poll(&watched, 1, static_cast<int>(bound.count())) != 1) return false;
  for (int round = 0; round < 1000; ++round) {
    if (connection.io().poll() == 0) return true;
  }
  return false;
}

void send_bytes(LoopbackPair& connection, std::size_t count) {
  const std::string bytes(count, 'x');
  asio::write(connection.client(), asio::buffer(bytes));
}

// What the client does while the watch runs, whether the watch takes it as gone, and what it
// leaves in the connection's read buffer (8 bytes here) for the next request. A client that
// closes only its sending side counts as gone: the gateway's clients read their answers on
// connections they keep open. A client that sends more than the buffer holds is there, and the
// watch waits on, idle.
TEST(DisconnectWatch, TheEndOfTheStreamOrAnErrorIsTheClientGoneBytesAreNot) {
  constexpr std::size_t kBuffer = 8;
  struct Case {
    const char* name;
    std::function<void(LoopbackPair&)> act;
    bool gone;
    std::size_t kept;
  };
  const Case cases[] = {
      {"closed", [](LoopbackPair& c) { c.client().close(); }, true, 0},
      {"half-closed", [](LoopbackPair& c) { c.client().shutdown(tcp::socket::shutdown_send); },
       true, 0},
      {"reset", [](LoopbackPair& c) { c.reset_client(); }, true, 0},
      {"a pipelined byte", [](LoopbackPair& c) { send_bytes(c, 1); }, false, 1},
      {"a pipelined byte, then closed",
       [](LoopbackPair& c) {
         send_bytes(c, 1);
         c.client().close();
       },
       true, 1},
      {"a pipelined byte, then reset",
       [](LoopbackPair& c) {
         send_bytes(c, 1);
         c.reset_client();
       },
       true, 1},
      {"more than the buffer holds", [](LoopbackPair& c) { send_bytes(c, 3 * kBuffer); }, false,
       kBuffer},
  };
  for (const auto& c : cases) {
    LoopbackPair connection;
    boost::beast::flat_buffer buffer(kBuffer);
    bool ended = false;
    asio::co_spawn(connection.io(), gateway::watch_disconnect(connection.server(), buffer),
                   [&](std::exception_ptr) { ended = true; });
    while (connection.io().poll() > 0) {
    }
    ASSERT_FALSE(ended) << c.name << ": ended before the client did anything";
    c.act(connection);
    ASSERT_TRUE(settle(connection)) << c.name;
    EXPECT_EQ(ended, c.gone) << c.name;
    EXPECT_EQ(buffer.size(), c.kept) << c.name;
  }
}

}  // namespace
}  // namespace varnik::testing
