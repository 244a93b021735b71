#pragma once

// Runs an awaitable on the runtime's workers and waits for its value (test side only).

#include <future>

#include "runtime/runtime.hpp"

namespace varnik::test {

template <class T>
T run_sync(runtime::Runtime& runtime, asio::awaitable<T> task) {
  std::promise<T> promise;
  auto future = promise.get_future();
  asio::co_spawn(
      runtime.executor(),
      [&promise, task = std::move(task)]() mutable -> asio::awaitable<void> {
        promise.set_value(co_await std::move(task));
      },
      asio::detached);
  return future.get();
}

}  // namespace varnik::test
