// The byte stream under a WebSocket session, over a loopback connection whose peer the test
// controls, on an io_context that the test polls itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "gateway/gathering_stream.hpp"
#include "loopback_pair.hpp"

namespace varnik::testing {
namespace {

using gateway::GatheringStream;

// Small socket buffers on both sides, so that a peer reading nothing fills them soon.
void shrink_buffers(LoopbackPair& pair) {
  pair.client().set_option(asio::socket_base::receive_buffer_size(16 * 1024));
  pair.server().set_option(asio::socket_base::send_buffer_size(16 * 1024));
}

std::string chunk_of(std::size_t index, std::size_t size) {
  return std::string(size, static_cast<char>('a' + index % 26));
}

// A peer that reads nothing holds the writer back once what waits passes a small bound, so a
// client that sends and never reads cannot make the program keep its answers without limit;
// once the peer reads, every byte arrives, in order.
TEST(GatheringStream, AWriterWaitsWhileThePeerReadsNothing) {
  LoopbackPair pair;
  shrink_buffers(pair);
  const auto strand = asio::make_strand(pair.io());
  GatheringStream stream(boost::beast::tcp_stream(std::move(pair.server())), strand);
  constexpr std::size_t kChunk = 4096;
  constexpr std::size_t kChunks = 4096;  // 16 MiB: far more than the socket's buffers
  std::size_t completed = 0;
  std::size_t most_waiting = 0;
  boost::system::error_code failure;
  std::promise<void> done;
  const auto writer = [&]() -> asio::awaitable<void> {
    for (std::size_t i = 0; i < kChunks; ++i) {
      const std::string chunk = chunk_of(i, kChunk);
      const auto [error, taken] = co_await stream.async_write_some(
          asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
      if (error || taken != kChunk) {
        failure = error;
        co_return;
      }
      ++completed;
      most_waiting = std::max(most_waiting, stream.waiting_bytes());
    }
    failure = co_await stream.drain();
    done.set_value();
  };
  asio::co_spawn(strand, writer(), asio::detached);
  // Every handler that can run, runs; what is left waits on the peer.
  while (pair.io().poll() > 0) {
  }
  EXPECT_LT(completed, kChunks) << "every write completed while the peer read nothing";
  EXPECT_LE(most_waiting, 2 * (GatheringStream::kHoldAbove + kChunk));

  pair.run();
  std::string received(kChunks * kChunk, '\0');
  boost::system::error_code read_error;
  asio::read(pair.client(), asio::buffer(received), read_error);
  EXPECT_FALSE(read_error) << read_error.message();
  for (std::size_t i = 0; i < kChunks; ++i) {
    ASSERT_EQ(received.compare(i * kChunk, kChunk, chunk_of(i, kChunk)), 0) << "chunk " << i;
  }
  ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(completed, kChunks);
  EXPECT_FALSE(failure) << failure.message();
}

// Frames handed in while the socket is full go out in the background; the idle hook runs once
// that write has ended, which is when a session writes the events that waited behind it.
TEST(GatheringStream, IdleHookRunsOnceTheBackgroundWriteHasEnded) {
  LoopbackPair pair;
  shrink_buffers(pair);
  const auto strand = asio::make_strand(pair.io());
  GatheringStream stream(boost::beast::tcp_stream(std::move(pair.server())), strand);
  std::atomic<int> idle_calls{0};
  stream.on_idle([&] { ++idle_calls; });
  const std::string frame = chunk_of(0, 4 * 1024 * 1024);
  std::promise<bool> written;
  asio::post(strand, [&] {
    EXPECT_TRUE(stream.append_frame(frame));
    stream.flush();
    written.set_value(stream.writing());
  });
  while (pair.io().poll() > 0) {
  }
  ASSERT_TRUE(written.get_future().get()) << "the socket took the whole frame at once";
  EXPECT_EQ(idle_calls, 0);

  pair.run();
  std::string received(frame.size(), '\0');
  boost::system::error_code read_error;
  asio::read(pair.client(), asio::buffer(received), read_error);
  EXPECT_FALSE(read_error) << read_error.message();
  EXPECT_EQ(received, frame);
  for (int i = 0; i < 500 && idle_calls == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(idle_calls, 1);
}

}  // namespace
}  // namespace varnik::testing
