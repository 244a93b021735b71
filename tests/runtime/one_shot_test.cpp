/*
 * Drives the single-value channel made by one_shot from both ends: a send before or after the
 * wait, either end destroyed early, a cancelled wait, and many pairs shared out over threads. The
 * waiting tests spawn receive() on an io_context and let it run until nothing is ready. The
 * outcome lands in a nested optional: the outer layer says the wait finished, the inner one
 * whether a value came. The completion handler writes through a reference, so that optional must
 * outlive the run.
 */
#include "runtime/one_shot.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "run_helpers.hpp"

namespace varnik::runtime {
namespace {

using testing::settle;
using testing::spawn_cancellable;
using testing::spawn_into;

TEST(OneShot, ValueSentBeforeOrAfterTheWaitArrives) {
  asio::io_context io;
  {
    auto [tx, rx] = one_shot<std::string>();
    EXPECT_TRUE(tx.send("early"));
    std::optional<std::optional<std::string>> got;
    spawn_into(io, rx.receive(), got);
    settle(io);
    EXPECT_EQ(got, std::optional<std::string>("early"));
  }
  {
    auto [tx, rx] = one_shot<std::string>();
    std::optional<std::optional<std::string>> got;
    spawn_into(io, rx.receive(), got);
    settle(io);
    // Proves the receiver is already parked when the value is sent; otherwise this block would
    // repeat the early case.
    EXPECT_FALSE(got.has_value());
    EXPECT_TRUE(tx.send("late"));
    EXPECT_FALSE(tx.send("twice"));
    settle(io);
    EXPECT_EQ(got, std::optional<std::string>("late"));
  }
}

TEST(OneShot, SendReportsAGoneReceiver) {
  auto [tx, rx] = one_shot<int>();
  EXPECT_TRUE(tx.receiver_alive());
  { auto gone = std::move(rx); }
  EXPECT_FALSE(tx.receiver_alive());
  EXPECT_FALSE(tx.send(1));
}

TEST(OneShot, DroppedSenderWakesTheWaiterWithNone) {
  asio::io_context io;
  auto [tx, rx] = one_shot<int>();
  std::optional<std::optional<int>> got;
  spawn_into(io, rx.receive(), got);
  settle(io);
  EXPECT_FALSE(got.has_value());
  { auto gone = std::move(tx); }
  settle(io);
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->has_value());
}

TEST(OneShot, CancelledWaitGivesNoneAndLaterSendsFindNoReceiver) {
  asio::io_context io;
  auto pair = one_shot<int>();
  std::optional<std::optional<int>> got;
  asio::cancellation_signal signal;
  {
    auto rx = std::move(pair.second);
    // The coroutine takes the receiver by value, so its frame owns it. When the cancelled wait
    // ends, the receiver goes with the frame, which is why the later send returns false.
    spawn_cancellable(
        io,
        [](OneShotReceiver<int> r) -> asio::awaitable<std::optional<int>> {
          co_return co_await r.receive();
        }(std::move(rx)),
        got, signal);
  }
  settle(io);
  signal.emit(asio::cancellation_type::terminal);
  settle(io);
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->has_value());
  EXPECT_FALSE(pair.first.send(5));
}

TEST(OneShot, SendersOnOtherThreadsReachTheirOwnWaiters) {
  constexpr int kSlots = 500;
  asio::io_context io;
  std::vector<OneShotSender<int>> senders;
  // Sized up front because handlers keep references to the elements; growing the vector would
  // leave them dangling.
  std::vector<std::optional<std::optional<int>>> got(kSlots);
  for (int i = 0; i < kSlots; ++i) {
    auto [tx, rx] = one_shot<int>();
    senders.push_back(std::move(tx));
    spawn_into(
        io,
        [](OneShotReceiver<int> r) -> asio::awaitable<std::optional<int>> {
          co_return co_await r.receive();
        }(std::move(rx)),
        got[i]);
  }
  auto guard = asio::make_work_guard(io);
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) threads.emplace_back([&io] { io.run(); });
  std::vector<std::thread> senders_threads;
  for (int t = 0; t < 4; ++t) {
    senders_threads.emplace_back([&, t] {
      // Stride of four: thread 1 takes slots 1, 5, 9 and so on, so no two threads touch the same
      // sender. Slot 5 is dropped, slot 6 is sent by thread 2.
      for (int i = t; i < kSlots; i += 4) {
        if (i % 5 == 0) {
          senders[i] = OneShotSender<int>();  // dropped unsent
        } else {
          senders[i].send(i);
        }
      }
    });
  }
  for (auto& thread : senders_threads) thread.join();
  // Released after the senders have joined, so run() can return once the remaining waiters have
  // completed.
  guard.reset();
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < kSlots; ++i) {
    ASSERT_TRUE(got[i].has_value()) << i;
    if (i % 5 == 0) {
      EXPECT_FALSE(got[i]->has_value()) << i;
    } else {
      EXPECT_EQ(*got[i], std::optional<int>(i));
    }
  }
}

}  // namespace
}  // namespace varnik::runtime
