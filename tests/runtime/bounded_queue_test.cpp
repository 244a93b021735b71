/*
 * Checks a coroutine queue of limited capacity: producers wait when it is full, and waits can end
 * by room, cancellation or close. Except in the test with many threads, each push or pop is
 * started as a coroutine that writes its result into an optional, and settle() runs the context
 * until nothing more can move, so an optional still empty means a parked operation. A pop's own
 * result is optional as well: the outer level says whether it finished, the inner one whether it
 * brought an item.
 */
#include "runtime/bounded_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "run_helpers.hpp"

namespace varnik::runtime {
namespace {

using testing::settle;
using testing::spawn_cancellable;
using testing::spawn_into;

TEST(BoundedQueue, WaitingProducersEnterInArrivalOrder) {
  asio::io_context io;
  BoundedQueue<int> queue(2);
  // Sized up front, because the coroutines write into these elements later and a growing vector
  // would move them.
  std::vector<std::optional<PushStatus>> pushed(12);
  for (int i = 0; i < 12; ++i) {
    spawn_into(io, queue.push(i), pushed[i]);
    settle(io);  // each producer is parked before the next one arrives
  }
  // Capacity 2 takes items 0 and 1; the pushes of 2 to 11 stay parked until pops make room.
  EXPECT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue.waiting_producers(), 10u);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(pushed[i], PushStatus::Ok);
  for (int i = 2; i < 12; ++i) EXPECT_FALSE(pushed[i].has_value());

  std::vector<int> got;
  for (int i = 0; i < 12; ++i) {
    std::optional<std::optional<int>> item;
    spawn_into(io, queue.pop(), item);
    settle(io);
    ASSERT_TRUE(item && *item);
    got.push_back(**item);
  }
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(got[i], i);
    EXPECT_EQ(pushed[i], PushStatus::Ok);
  }
}

TEST(BoundedQueue, CancelledPushLeavesNothingBehind) {
  asio::io_context io;
  BoundedQueue<int> queue(1);
  std::optional<PushStatus> first, cancelled, third;
  asio::cancellation_signal signal;
  spawn_into(io, queue.push(1), first);
  settle(io);
  spawn_cancellable(io, queue.push(2), cancelled, signal);
  settle(io);
  spawn_into(io, queue.push(3), third);
  settle(io);
  EXPECT_EQ(queue.waiting_producers(), 2u);

  signal.emit(asio::cancellation_type::terminal);
  settle(io);
  EXPECT_EQ(cancelled, PushStatus::Cancelled);
  // Only the push of 3 still waits, and it gets the slot that popping 1 frees, so 2 never appears.
  EXPECT_EQ(queue.waiting_producers(), 1u);

  std::vector<int> got;
  for (int i = 0; i < 2; ++i) {
    std::optional<std::optional<int>> item;
    spawn_into(io, queue.pop(), item);
    settle(io);
    ASSERT_TRUE(item && *item);
    got.push_back(**item);
  }
  EXPECT_EQ(got, (std::vector<int>{1, 3}));
  EXPECT_EQ(third, PushStatus::Ok);
  EXPECT_EQ(queue.size(), 0u);
}

TEST(BoundedQueue, CancelledPopDoesNotSwallowALaterItem) {
  asio::io_context io;
  BoundedQueue<int> queue(4);
  std::optional<std::optional<int>> cancelled_pop, later_pop;
  asio::cancellation_signal signal;
  spawn_cancellable(io, queue.pop(), cancelled_pop, signal);
  settle(io);
  signal.emit(asio::cancellation_type::terminal);
  settle(io);
  ASSERT_TRUE(cancelled_pop.has_value());
  EXPECT_FALSE(cancelled_pop->has_value());

  std::optional<PushStatus> pushed;
  spawn_into(io, queue.push(7), pushed);
  settle(io);
  // Had the cancelled pop still been registered, 7 would have gone to it and the queue would be
  // empty here.
  EXPECT_EQ(queue.size(), 1u);
  spawn_into(io, queue.pop(), later_pop);
  settle(io);
  EXPECT_EQ(later_pop, std::optional<int>(7));
}

TEST(BoundedQueue, CloseWakesProducersAndDrainsConsumers) {
  asio::io_context io;
  BoundedQueue<int> queue(1);
  std::optional<PushStatus> a, b, after;
  spawn_into(io, queue.push(1), a);
  spawn_into(io, queue.push(2), b);
  settle(io);
  // Closing refuses the parked push of 2 and later pushes, but item 1, already accepted, can still
  // be popped. Only then does a pop come back empty.
  queue.close();
  settle(io);
  EXPECT_EQ(a, PushStatus::Ok);
  EXPECT_EQ(b, PushStatus::Closed);
  spawn_into(io, queue.push(3), after);
  settle(io);
  EXPECT_EQ(after, PushStatus::Closed);

  std::optional<std::optional<int>> first, second;
  spawn_into(io, queue.pop(), first);
  settle(io);
  spawn_into(io, queue.pop(), second);
  settle(io);
  EXPECT_EQ(first, std::optional<int>(1));
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(second->has_value());
}

TEST(BoundedQueue, ManyProducersOnManyThreadsLoseNothingAndKeepEachOrder) {
  constexpr int kProducers = 64;
  constexpr int kItems = 200;
  asio::io_context io;
  // 64 producers send 200 items each, 12800 in all, through 8 slots, so pushes are forced to wait
  // again and again.
  BoundedQueue<std::pair<int, int>> queue(8);
  std::atomic<int> refused{0};
  for (int p = 0; p < kProducers; ++p) {
    asio::co_spawn(
        io,
        [&queue, &refused, p]() -> asio::awaitable<void> {
          for (int i = 0; i < kItems; ++i) {
            if (co_await queue.push({p, i}) != PushStatus::Ok) ++refused;
          }
        },
        asio::detached);
  }
  // These need no lock: only the single consumer coroutine touches them while the threads run, and
  // the test reads them after the joins.
  std::map<int, int> next;
  int total = 0;
  bool ordered = true;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        while (total < kProducers * kItems) {
          auto item = co_await queue.pop();
          if (!item) break;
          // `next` holds the number expected from each producer, starting at 0 for one not yet
          // seen. Items of different producers may mix freely.
          if (next[item->first] != item->second) ordered = false;
          next[item->first] = item->second + 1;
          ++total;
        }
      },
      asio::detached);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back([&io] { io.run(); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(total, kProducers * kItems);
  EXPECT_EQ(refused.load(), 0);
  EXPECT_TRUE(ordered);
}

TEST(BoundedQueue, CancellingSomeWaitersKeepsTheOthersInOrder) {
  // Cancelled producers leave nothing behind; the consumer sees exactly the items whose push
  // reported Ok, in arrival order.
  constexpr int kProducers = 200;
  asio::io_context io;
  BoundedQueue<int> queue(2);
  std::vector<std::optional<PushStatus>> results(kProducers);
  // A cancellation_signal can be neither copied nor moved, so the growing vector holds pointers to
  // them.
  std::vector<std::unique_ptr<asio::cancellation_signal>> signals;
  for (int p = 0; p < kProducers; ++p) {
    signals.push_back(std::make_unique<asio::cancellation_signal>());
    spawn_cancellable(io, queue.push(p), results[p], *signals.back());
    settle(io);
  }
  EXPECT_EQ(queue.waiting_producers(), static_cast<std::size_t>(kProducers - 2));
  // Starts at 3 because items 0 and 1 are already in the queue and their pushes are done. The odd
  // numbers 3 to 199 are 99 cancelled pushes, which leaves 101 items to arrive.
  for (int p = 3; p < kProducers; p += 2) signals[p]->emit(asio::cancellation_type::terminal);
  settle(io);
  std::vector<int> got;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        for (;;) {
          auto item = co_await queue.pop();
          if (!item) break;
          got.push_back(*item);
        }
      },
      asio::detached);
  settle(io);
  // Close only after the consumer has drained everything: an earlier close would turn waiting
  // pushes into Closed. It also ends the consumer's loop.
  queue.close();
  settle(io);
  std::vector<int> ok;
  for (int p = 0; p < kProducers; ++p) {
    ASSERT_TRUE(results[p].has_value()) << p;
    const bool cancelled = p >= 3 && p % 2 == 1;
    EXPECT_EQ(*results[p], cancelled ? PushStatus::Cancelled : PushStatus::Ok) << p;
    if (!cancelled) ok.push_back(p);
  }
  EXPECT_EQ(got, ok);
}

}  // namespace
}  // namespace varnik::runtime
