// The watch that tells a route's work that its client has gone, on a loopback connection and an
// io_context of one thread run by the test.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <future>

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
  asio::co_spawn(connection.io(), gateway::watch_disconnect(server),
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

}  // namespace
}  // namespace varnik::testing
