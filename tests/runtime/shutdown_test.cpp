// The runtime's shut-down destroys the work still waiting, wherever it waits, before it
// returns: the program's App goes right after it, and nothing a waiting task holds may be
// destroyed after that.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "runtime/runtime.hpp"

namespace varnik::runtime {
namespace {

using namespace std::chrono_literals;

// Counts the tokens alive; a task holds one in its frame for as long as it exists.
struct Token {
  explicit Token(std::atomic<int>& alive) : alive(&alive) { ++alive; }
  Token(const Token&) = delete;
  Token& operator=(const Token&) = delete;
  ~Token() { --*alive; }
  std::atomic<int>* alive;
};

// Holds the pool's only thread until the runtime has begun to stop.
void occupy_until_stopping(Runtime& runtime, std::promise<void>& busy) {
  busy.set_value();
  while (!runtime.io().stopped()) std::this_thread::sleep_for(1ms);
}

struct WaitingTask {
  std::string where;
  // Spawns a task that holds a token and waits; it sets `waiting` once it waits there.
  std::function<void(Runtime&, std::atomic<int>&, std::promise<void>& waiting)> spawn;
};

asio::awaitable<void> wait_on_timer(std::atomic<int>& alive, std::promise<void>& waiting) {
  Token token(alive);
  const auto executor = co_await asio::this_coro::executor;
  asio::steady_timer timer(executor, 1h);
  waiting.set_value();
  co_await timer.async_wait(asio::use_awaitable);
}

asio::awaitable<void> wait_in_pool(Runtime& runtime, asio::thread_pool& pool,
                                   std::atomic<int>& alive, std::promise<void>& waiting) {
  Token token(alive);
  std::promise<void> busy;
  asio::post(pool, [&runtime, &busy] { occupy_until_stopping(runtime, busy); });
  busy.get_future().wait();
  waiting.set_value();
  co_await blocking(pool, [] {});
}

TEST(RuntimeShutdown, DestroysTheWorkStillWaiting) {
  const std::vector<WaitingTask> cases = {
      {"on a timer of the io_context",
       [](Runtime& runtime, std::atomic<int>& alive, std::promise<void>& waiting) {
         asio::co_spawn(runtime.executor(), wait_on_timer(alive, waiting), asio::detached);
       }},
      {"queued on the blocking pool",
       [](Runtime& runtime, std::atomic<int>& alive, std::promise<void>& waiting) {
         asio::co_spawn(runtime.executor(),
                        wait_in_pool(runtime, runtime.blocking_pool(), alive, waiting),
                        asio::detached);
       }},
      {"queued on the store thread",
       [](Runtime& runtime, std::atomic<int>& alive, std::promise<void>& waiting) {
         asio::co_spawn(runtime.executor(),
                        wait_in_pool(runtime, runtime.store_pool(), alive, waiting),
                        asio::detached);
       }},
  };
  for (const WaitingTask& task : cases) {
    SCOPED_TRACE(task.where);
    std::atomic<int> alive = 0;
    Runtime runtime(2, 1);
    std::promise<void> waiting;
    task.spawn(runtime, alive, waiting);
    ASSERT_EQ(waiting.get_future().wait_for(10s), std::future_status::ready);
    ASSERT_EQ(alive, 1);
    runtime.shutdown();
    EXPECT_EQ(alive, 0);
  }
}

}  // namespace
}  // namespace varnik::runtime
