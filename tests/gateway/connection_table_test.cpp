// The table of open connections: which one is closed to make room, and when.

#include <gtest/gtest.h>

#include <optional>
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

}  // namespace
}  // namespace varnik::gateway
