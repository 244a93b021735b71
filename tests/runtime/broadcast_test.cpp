#include "runtime/broadcast.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "run_helpers.hpp"

namespace varnik::runtime {
namespace {

using testing::settle;
using testing::spawn_cancellable;
using testing::spawn_into;

// Receives until closed, recording values and lag notices.
asio::awaitable<std::vector<long>> drain(BroadcastReceiver<int> receiver) {
  std::vector<long> seen;  // values as themselves, lag notices as -skipped
  for (;;) {
    auto item = co_await receiver.receive();
    if (auto* value = std::get_if<int>(&item)) {
      seen.push_back(*value);
    } else if (auto* lag = std::get_if<Lagged>(&item)) {
      seen.push_back(-static_cast<long>(lag->skipped));
    } else {
      co_return seen;
    }
  }
}

TEST(Broadcast, SendWithoutReceiversFailsAndCountsFollowSubscriptions) {
  Broadcast<int> channel(4);
  auto sent = channel.send(1);
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error(), "channel closed");
  EXPECT_EQ(channel.receiver_count(), 0u);
  {
    auto a = channel.subscribe();
    auto b = channel.subscribe();
    EXPECT_EQ(channel.receiver_count(), 2u);
    auto reached = channel.send(2);
    ASSERT_TRUE(reached.ok());
    EXPECT_EQ(*reached, 2u);
    auto moved = std::move(a);
    EXPECT_EQ(channel.receiver_count(), 2u);
  }
  EXPECT_EQ(channel.receiver_count(), 0u);
}

TEST(Broadcast, LaggingReceiverSkipsTheOldestAndGoesOn) {
  asio::io_context io;
  Broadcast<int> channel(4);
  auto receiver = channel.subscribe();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(channel.send(i).ok());
  channel.close();
  std::optional<std::vector<long>> seen;
  spawn_into(io, drain(std::move(receiver)), seen);
  io.run();
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(*seen, (std::vector<long>{-6, 6, 7, 8, 9}));
}

TEST(Broadcast, ReceiversOnlySeeValuesSentAfterTheySubscribed) {
  asio::io_context io;
  Broadcast<int> channel(8);
  auto early = channel.subscribe();
  ASSERT_TRUE(channel.send(1).ok());
  auto late = channel.subscribe();
  ASSERT_TRUE(channel.send(2).ok());
  channel.close();
  std::optional<std::vector<long>> a, b;
  spawn_into(io, drain(std::move(early)), a);
  spawn_into(io, drain(std::move(late)), b);
  io.run();
  EXPECT_EQ(*a, (std::vector<long>{1, 2}));
  EXPECT_EQ(*b, (std::vector<long>{2}));
}

TEST(Broadcast, CancelledReceiveReturnsAndTheReceiverStaysUsable) {
  asio::io_context io;
  Broadcast<int> channel(4);
  auto receiver = channel.subscribe();
  std::optional<BroadcastItem<int>> first;
  asio::cancellation_signal signal;
  spawn_cancellable(io, receiver.receive(), first, signal);
  settle(io);
  signal.emit(asio::cancellation_type::terminal);
  settle(io);
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(std::holds_alternative<ChannelClosed>(*first));
  ASSERT_TRUE(channel.send(42).ok());
  std::optional<BroadcastItem<int>> second;
  spawn_into(io, receiver.receive(), second);
  settle(io);
  ASSERT_TRUE(second.has_value());
  ASSERT_TRUE(std::holds_alternative<int>(*second));
  EXPECT_EQ(std::get<int>(*second), 42);
}

TEST(Broadcast, ManyReceiversOnManyThreadsSeeEveryValueInOrder) {
  constexpr int kReceivers = 50;
  constexpr int kValues = 2000;
  asio::io_context io;
  Broadcast<int> channel(kValues);  // large enough that nobody lags
  std::vector<std::optional<std::vector<long>>> seen(kReceivers);
  for (int r = 0; r < kReceivers; ++r) spawn_into(io, drain(channel.subscribe()), seen[r]);
  auto guard = asio::make_work_guard(io);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back([&io] { io.run(); });
  std::thread sender([&] {
    for (int i = 0; i < kValues; ++i) (void)channel.send(i);
    channel.close();
  });
  sender.join();
  guard.reset();
  for (auto& thread : threads) thread.join();
  for (int r = 0; r < kReceivers; ++r) {
    ASSERT_TRUE(seen[r].has_value());
    ASSERT_EQ(seen[r]->size(), static_cast<std::size_t>(kValues));
    for (int i = 0; i < kValues; ++i) ASSERT_EQ((*seen[r])[i], i);
  }
}

TEST(Broadcast, LagUnderConcurrencyNeverReordersOrDuplicates) {
  constexpr int kValues = 5000;
  asio::io_context io;
  Broadcast<int> channel(16);
  std::optional<std::vector<long>> seen;
  spawn_into(io, drain(channel.subscribe()), seen);
  auto guard = asio::make_work_guard(io);
  std::thread runner([&io] { io.run(); });
  for (int i = 0; i < kValues; ++i) (void)channel.send(i);
  channel.close();
  guard.reset();
  runner.join();
  ASSERT_TRUE(seen.has_value());
  long expected = 0;
  for (long entry : *seen) {
    if (entry < 0) {
      expected += -entry;
    } else {
      ASSERT_EQ(entry, expected);
      ++expected;
    }
  }
  EXPECT_EQ(expected, kValues);
}

}  // namespace
}  // namespace varnik::runtime
