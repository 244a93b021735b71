#pragma once

// The async runtime: one io_context run by a small pool of worker threads (commands as
// coroutines, servers, timers, HTTP requests), a blocking pool for file and image work, and a
// store thread of its own for the per-user store's statements, so that a save or a page read
// never waits behind thumbnails or an eviction. `blocking(pool, fn)` runs fn on a pool and
// resumes the caller's coroutine on its own executor.

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "runtime/asio.hpp"

namespace varnik::runtime {

class Runtime {
 public:
  // `workers` threads run the io_context; `blocking_threads` serve the blocking pool.
  explicit Runtime(std::size_t workers = 2, std::size_t blocking_threads = 4);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& io() { return io_; }
  asio::any_io_executor executor() { return io_.get_executor(); }
  asio::thread_pool& blocking_pool() { return blocking_; }
  // One thread: the store's statements, one after the other.
  asio::thread_pool& store_pool() { return store_; }

  // Stops the workers and both pools and joins them, then destroys the work still waiting
  // (command tasks in flight, their timers and sockets, queued pool jobs) without running it,
  // so nothing it holds outlives the objects it refers to. Idempotent.
  void shutdown();

 private:
  // An execution context whose waiting work can be destroyed before the context itself goes.
  template <class Context>
  class Droppable : public Context {
   public:
    using Context::Context;
    void drop_waiting_work() { this->shutdown(); }
  };

  Droppable<asio::io_context> io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  Droppable<asio::thread_pool> blocking_;
  Droppable<asio::thread_pool> store_{1};
  std::vector<std::thread> workers_;
  bool stopped_ = false;
};

// Runs `fn` on the blocking pool and resumes on the awaiting coroutine's executor. No lock
// may be held across this call. An exception escaping `fn` is rethrown in the caller.
template <class Fn>
auto blocking(asio::thread_pool& pool, Fn fn) -> asio::awaitable<std::invoke_result_t<Fn>> {
  using R = std::invoke_result_t<Fn>;
  using Stored = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
  auto resume_on = co_await asio::this_coro::executor;
  std::optional<Stored> result;
  std::exception_ptr error;
  // The coroutine frame stays suspended until the handler runs, so its locals outlive the job.
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [&](auto handler) {
        asio::post(pool, [&, handler = std::move(handler), resume_on]() mutable {
          try {
            if constexpr (std::is_void_v<R>) {
              fn();
              result.emplace();
            } else {
              result.emplace(fn());
            }
          } catch (...) {
            error = std::current_exception();
          }
          asio::post(resume_on, std::move(handler));
        });
      },
      asio::use_awaitable);
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<R>) co_return std::move(*result);
}

}  // namespace varnik::runtime
