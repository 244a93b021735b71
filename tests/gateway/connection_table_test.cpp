// The table of open connections: which one is closed to make room, and when.

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <optional>
#include <thread>
#include <vector>

#include "gateway/connection_table.hpp"

namespace varnik::gateway {
namespace {

TEST(GatewayConnectionTable, MakesRoomByClosingTheOldestThatHasNotShownTheToken) {
  ConnectionTable table;
  std::vector<int> closed;
  std::optional<ConnectionTable::Place> places[3];
  for (int i = 0; i < 3; ++i) {
    auto place = table.take(3);
    ASSERT_TRUE(place);
    places[i].emplace(std::move(*place));
    places[i]->accepted();
    places[i]->on_close([&closed, i] { closed.push_back(i); });
  }
  places[0]->shown_token();

  // Full: the oldest without the token (the second) makes room, then the third.
  auto fourth = table.take(3);
  ASSERT_TRUE(fourth);
  fourth->accepted();
  EXPECT_EQ(closed, std::vector<int>{1});
  EXPECT_EQ(table.size(), 4u);  // the second is still closing
  fourth->shown_token();
  auto fifth = table.take(3);
  ASSERT_TRUE(fifth);
  fifth->accepted();
  EXPECT_EQ(closed, (std::vector<int>{1, 2}));
  fifth->shown_token();

  // Every open connection has shown the token: the next waits, until one ends.
  EXPECT_FALSE(table.take(3));
  places[1].reset();  // the two that closed end
  places[2].reset();
  EXPECT_EQ(table.size(), 3u);
  EXPECT_FALSE(table.take(3));
  places[0].reset();
  EXPECT_EQ(table.size(), 2u);
  auto sixth = table.take(3);
  EXPECT_TRUE(sixth);
  EXPECT_EQ(closed, (std::vector<int>{1, 2}));
}

// A connection asked to close before it could say how is closed once it does.
TEST(GatewayConnectionTable, AConnectionAskedToCloseBeforeItsCloserIsSetClosesWhenItIsSet) {
  ConnectionTable table;
  std::optional<ConnectionTable::Place> first = table.take(1);
  ASSERT_TRUE(first);
  first->accepted();
  auto second = table.take(1);
  ASSERT_TRUE(second);
  second->accepted();
  bool closed = false;
  first->on_close([&closed] { closed = true; });
  EXPECT_TRUE(closed);
  // Showing the token afterwards does not bring it back.
  first->shown_token();
  bool second_closed = false;
  second->on_close([&second_closed] { second_closed = true; });
  auto third = table.take(1);
  ASSERT_TRUE(third);
  third->accepted();
  EXPECT_TRUE(second_closed);
  first.reset();
  EXPECT_EQ(table.size(), 2u);
}

// The listener takes a place before it accepts, and keeps it when the connection is gone by
// then: that place keeps its room in the bound, but is no open connection until one is accepted
// in it.
TEST(GatewayConnectionTable, APlaceWhoseConnectionIsNotAcceptedYetIsNoOpenConnection) {
  ConnectionTable table;
  auto open = table.take(2);
  ASSERT_TRUE(open);
  open->accepted();
  open->shown_token();
  auto waiting = table.take(2);
  ASSERT_TRUE(waiting);
  EXPECT_EQ(table.size(), 1u);
  waiting->accepted();
  EXPECT_EQ(table.size(), 2u);
  waiting.reset();
  EXPECT_EQ(table.size(), 1u);
  // Given up before any connection was accepted in it, a place leaves the count as it was.
  auto given_up = table.take(2);
  ASSERT_TRUE(given_up);
  given_up.reset();
  EXPECT_EQ(table.size(), 1u);
  open.reset();
  EXPECT_EQ(table.size(), 0u);
  auto next = table.take(1);
  EXPECT_TRUE(next);
}

// A place still waiting for its connection can be the oldest without the token when another
// place is taken: it makes room without closing anyone, and the connection accepted in it
// later is closed as soon as it says how. Given up before that, it leaves the count as it was.
TEST(GatewayConnectionTable, AWaitingPlaceThatMakesRoomClosesNoOneAndCountsRight) {
  ConnectionTable table;
  auto open = table.take(2);
  ASSERT_TRUE(open);
  open->accepted();
  open->shown_token();
  std::optional<ConnectionTable::Place> waiting = table.take(2);
  ASSERT_TRUE(waiting);

  auto next = table.take(2);  // full: the waiting place makes room
  ASSERT_TRUE(next);
  EXPECT_EQ(table.size(), 1u);
  next->accepted();
  bool next_closed = false;
  next->on_close([&next_closed] { next_closed = true; });
  EXPECT_FALSE(next_closed);
  EXPECT_EQ(table.size(), 2u);

  waiting->accepted();
  EXPECT_EQ(table.size(), 3u);  // open until it closes, past the bound
  bool waiting_closed = false;
  waiting->on_close([&waiting_closed] { waiting_closed = true; });
  EXPECT_TRUE(waiting_closed);
  waiting.reset();
  EXPECT_EQ(table.size(), 2u);

  // The same, given up while still waiting.
  std::optional<ConnectionTable::Place> given_up = table.take(3);
  ASSERT_TRUE(given_up);
  next->shown_token();
  auto last = table.take(3);
  ASSERT_TRUE(last);
  EXPECT_EQ(table.size(), 2u);
  given_up.reset();
  EXPECT_EQ(table.size(), 2u);
  last->accepted();
  last->shown_token();
  EXPECT_EQ(table.size(), 3u);
  EXPECT_FALSE(table.take(3));  // the bound holds: every one of the three shown the token
}

// Places taken, accepted or given up, shown the token or asked to close, from many threads at
// once: the count never goes below nothing (it would wrap to a huge number), and once every
// place is gone it is nothing and the whole bound is free again.
TEST(GatewayConnectionTable, ManyThreadsLeaveACountThatStaysInBoundsAndEndsAtNothing) {
  constexpr std::size_t kMost = 8;
  constexpr int kThreads = 4;
  constexpr int kRounds = 3000;
  ConnectionTable table;
  std::atomic<bool> done{false};
  std::atomic<std::size_t> highest{0};
  std::thread watcher([&] {
    while (!done) {
      const std::size_t now = table.size();
      if (now > highest) highest = now;
    }
  });
  std::vector<std::thread> users;
  for (int t = 0; t < kThreads; ++t) {
    users.emplace_back([&table, t] {
      std::deque<ConnectionTable::Place> held;
      for (int i = 0; i < kRounds; ++i) {
        if (auto place = table.take(kMost)) {
          held.push_back(std::move(*place));
          ConnectionTable::Place& taken = held.back();
          if ((i + t) % 4 != 0) taken.accepted();  // else given up still waiting
          taken.on_close([] {});
          if (i % 5 == 0) taken.shown_token();
        }
        if (held.size() > 3 || (i % 7 == 0 && !held.empty())) held.pop_front();
      }
    });
  }
  for (auto& user : users) user.join();
  done = true;
  watcher.join();
  // Each thread holds at most four places at once, those closing included.
  EXPECT_LE(highest.load(), static_cast<std::size_t>(kThreads) * 4);
  EXPECT_EQ(table.size(), 0u);
  std::vector<ConnectionTable::Place> refill;
  for (std::size_t i = 0; i < kMost; ++i) {
    auto place = table.take(kMost);
    ASSERT_TRUE(place) << i;
    refill.push_back(std::move(*place));
    refill.back().shown_token();
  }
  EXPECT_FALSE(table.take(kMost));
}

}  // namespace
}  // namespace varnik::gateway
