/*
 * Checks a channel that hands each sent value to all current receivers without making the sender
 * wait: a receiver that falls behind the capacity loses the oldest values and is told how many.
 * Receivers either await receive() or poll with try_receive() and set a one-shot watch that calls
 * them when something arrives. Both ways yield a value, a lag notice or the closed mark. Many
 * tests collect through drain(), whose single list shows order, gaps and end together.
 */
#include "runtime/broadcast.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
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
  // The tests send no negative numbers and a lag skips at least one value, so the sign tells the
  // two apart.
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
  // The error says closed, yet the channel is merely without receivers: the send of 2 below
  // succeeds once two have subscribed.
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
    // A move hands the subscription over. The emptied `a` must not count, nor be subtracted again
    // when the block ends.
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
  // Closing before the receiver starts does not discard what is kept. Of ten values the channel
  // holds 6 to 9, so the receiver first reports 6 skipped, then reads those four.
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
  // A cancelled receive yields the same item as a closed channel, though this one is open, as the
  // next send proves. The item alone cannot tell the two apart.
  EXPECT_TRUE(std::holds_alternative<ChannelClosed>(*first));
  ASSERT_TRUE(channel.send(42).ok());
  std::optional<BroadcastItem<int>> second;
  spawn_into(io, receiver.receive(), second);
  settle(io);
  ASSERT_TRUE(second.has_value());
  ASSERT_TRUE(std::holds_alternative<int>(*second));
  EXPECT_EQ(std::get<int>(*second), 42);
}

// Counts its calls.
struct CountingWatch final : BroadcastWatch {
  void ready() override { ++calls; }
  // Atomic because a watch is called on whichever thread sends or closes.
  std::atomic<int> calls{0};
};

TEST(Broadcast, WatchIsCalledOnceAndOnlyWhenNothingWaits) {
  Broadcast<int> channel(2);
  auto receiver = channel.subscribe();
  const auto watch = std::make_shared<CountingWatch>();
  ASSERT_TRUE(receiver.watch(watch));
  ASSERT_TRUE(channel.send(1).ok());
  ASSERT_TRUE(channel.send(2).ok());
  EXPECT_EQ(watch->calls, 1);  // the second send finds the watch already called
  // Something waits: a watch is refused until it has been taken.
  EXPECT_FALSE(receiver.watch(watch));
  // With capacity 2 the third send pushes out value 1, hence the lag of 1 followed by 2 and 3.
  ASSERT_TRUE(channel.send(3).ok());
  EXPECT_EQ(watch->calls, 1);
  const auto lag = receiver.try_receive();
  ASSERT_TRUE(lag && std::holds_alternative<Lagged>(*lag));
  EXPECT_EQ(std::get<Lagged>(*lag).skipped, 1u);
  EXPECT_FALSE(receiver.watch(watch));  // the values after the lag still wait
  EXPECT_EQ(std::get<int>(*receiver.try_receive()), 2);
  EXPECT_EQ(std::get<int>(*receiver.try_receive()), 3);
  EXPECT_FALSE(receiver.try_receive().has_value());
  ASSERT_TRUE(receiver.watch(watch));
  channel.close();
  EXPECT_EQ(watch->calls, 2);  // the close wakes it too
  // The closed mark counts as something waiting. Accepting a watch here would leave its owner
  // waiting for a call that has no cause left to come.
  EXPECT_FALSE(receiver.watch(watch));
  EXPECT_TRUE(std::holds_alternative<ChannelClosed>(*receiver.try_receive()));
}

TEST(Broadcast, WatchTakenBackOrWithItsReceiverGoneIsNotCalled) {
  Broadcast<int> channel(4);
  auto kept = channel.subscribe();
  const auto taken_back = std::make_shared<CountingWatch>();
  const auto dropped = std::make_shared<CountingWatch>();
  const auto live = std::make_shared<CountingWatch>();
  ASSERT_TRUE(kept.watch(taken_back));
  kept.unwatch();
  {
    auto gone = channel.subscribe();
    ASSERT_TRUE(gone.watch(dropped));
  }
  auto other = channel.subscribe();
  ASSERT_TRUE(other.watch(live));
  // Watching again replaces the watch not yet called.
  ASSERT_TRUE(other.watch(live));
  ASSERT_TRUE(channel.send(1).ok());
  EXPECT_EQ(taken_back->calls, 0);
  EXPECT_EQ(dropped->calls, 0);
  // Two watch calls but one notification, as the second replaced the first.
  EXPECT_EQ(live->calls, 1);
  // A count of 1 is the test's own pointer, so unwatching and dropping the receiver both released
  // the channel's share.
  EXPECT_EQ(taken_back.use_count(), 1);  // the channel keeps none of them
  EXPECT_EQ(dropped.use_count(), 1);
}

// A watcher on another thread that takes what waits at each call and watches again sees every
// value once, in order, however the sends and its takes interleave.
TEST(Broadcast, WatchingReceiverOnAnotherThreadMissesNothing) {
  constexpr int kValues = 20000;
  // Room for every value means no lag can occur, which the watcher relies on: std::get<int> would
  // throw on a lag notice.
  Broadcast<int> channel(kValues);
  auto receiver = channel.subscribe();
  struct Signal final : BroadcastWatch {
    void ready() override {
      {
        // The flag is set under the mutex so that it cannot change between the waiter's test of it
        // and its going to sleep, which would lose the notification.
        const std::scoped_lock lock(mutex);
        woken = true;
      }
      changed.notify_one();
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool woken = false;
  };
  const auto signal = std::make_shared<Signal>();
  std::vector<int> seen;
  std::thread watcher([&] {
    for (;;) {
      while (auto item = receiver.try_receive()) {
        if (std::holds_alternative<ChannelClosed>(*item)) return;
        seen.push_back(std::get<int>(*item));
      }
      std::unique_lock lock(signal->mutex);
      // Cleared before watch(), since ready() may run as soon as the watch is set; clearing
      // afterwards could erase that call and leave the thread asleep. The mutex is released first,
      // so the channel is not entered with a lock that ready() takes too.
      signal->woken = false;
      lock.unlock();
      // A refusal means something arrived after the last try_receive(), so go back and take it
      // instead of waiting.
      if (!receiver.watch(signal)) continue;
      lock.lock();
      signal->changed.wait(lock, [&] { return signal->woken; });
    }
  });
  for (int i = 0; i < kValues; ++i) ASSERT_TRUE(channel.send(i).ok());
  channel.close();
  watcher.join();
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kValues));
  for (int i = 0; i < kValues; ++i) ASSERT_EQ(seen[i], i);
}

TEST(Broadcast, ManyReceiversOnManyThreadsSeeEveryValueInOrder) {
  constexpr int kReceivers = 50;
  constexpr int kValues = 2000;
  asio::io_context io;
  Broadcast<int> channel(kValues);  // large enough that nobody lags
  std::vector<std::optional<std::vector<long>>> seen(kReceivers);
  // subscribe() runs here in the loop, before the sender starts, so every receiver is owed all the
  // values even if its coroutine starts late.
  for (int r = 0; r < kReceivers; ++r) spawn_into(io, drain(channel.subscribe()), seen[r]);
  // Keeps run() from returning while all receivers are parked; it is released once the sender has
  // closed the channel.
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
  // Far smaller than the number of values, so the sender can overrun the receiver. How often that
  // happens varies from run to run, and the check below accepts any pattern.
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
      // A lag moves the expected value on by the number skipped: at 3, an entry of -5 makes 8 the
      // only value allowed next.
      expected += -entry;
    } else {
      ASSERT_EQ(entry, expected);
      ++expected;
    }
  }
  // Reaching 5000 shows that each value was either received or counted as skipped, up to the last
  // one before the close.
  EXPECT_EQ(expected, kValues);
}

}  // namespace
}  // namespace varnik::runtime
