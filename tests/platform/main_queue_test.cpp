// The GTK backend's hop onto the main thread, on GLib's default main context (no display
// needed): functions from other threads run there in order; those still waiting when the
// queue closes, and those posted after, are destroyed unrun, so nothing they hold leaks.

#include <glib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/gtk/main_queue.hpp"

namespace varnik::platform::gtk {
namespace {

// Runs the default main context until `done` holds or five seconds pass.
template <class Done>
bool iterate_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

TEST(MainQueueTest, FunctionsFromOtherThreadsRunOnTheLoopInOrder) {
  MainQueue queue;
  std::vector<int> ran;
  std::thread poster([&] {
    for (int i = 0; i < 200; ++i) queue.post([&ran, i] { ran.push_back(i); });
  });
  poster.join();
  queue.post([&] { queue.post([&ran] { ran.push_back(-1); }); });  // one posted while running
  ASSERT_TRUE(iterate_until([&] { return ran.size() == 201; }));
  for (int i = 0; i < 200; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(ran.back(), -1);
}

// Posts a function holding `held` from its destructor, as a dropped command's answer does.
struct PostsWhenDropped {
  MainQueue* queue = nullptr;
  std::shared_ptr<int> held;
  ~PostsWhenDropped() {
    if (queue != nullptr) queue->post([held = held] {});
  }
};

TEST(MainQueueTest, WhatNeverHadItsTurnIsFreedUnrun) {
  const auto held = std::make_shared<int>(0);
  bool ran = false;
  {
    MainQueue queue;
    queue.post([held, &ran] { ran = true; });
    auto dropping = std::make_shared<PostsWhenDropped>();
    dropping->queue = &queue;
    dropping->held = held;
    queue.post([dropping = std::move(dropping), &ran] { ran = true; });
    EXPECT_EQ(held.use_count(), 3);
    queue.close();
    EXPECT_EQ(held.use_count(), 1);  // the waiting ones and the one posted as they went
    queue.post([held, &ran] { ran = true; });
    EXPECT_EQ(held.use_count(), 1);  // after closing: destroyed at once

    MainQueue unclosed;
    unclosed.post([held, &ran] { ran = true; });
    EXPECT_EQ(held.use_count(), 2);
  }  // the unclosed one goes with what waits in it
  EXPECT_EQ(held.use_count(), 1);
  // Nothing is left on the loop that could run them.
  for (int i = 0; i < 10; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace varnik::platform::gtk
