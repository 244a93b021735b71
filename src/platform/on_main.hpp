#pragma once

// `co_await on_main(app, fn)`: runs fn on the main thread (inline when already there) and
// resumes the coroutine on its own executor with fn's result.

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

#include "platform/app.hpp"
#include "runtime/asio.hpp"

namespace varnik::platform {

template <class Fn>
auto on_main(App& app, Fn fn) -> asio::awaitable<std::invoke_result_t<Fn>> {
  using R = std::invoke_result_t<Fn>;
  if (app.is_main_thread()) {
    if constexpr (std::is_void_v<R>) {
      fn();
      co_return;
    } else {
      co_return fn();
    }
  }
  using Stored = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
  auto resume_on = co_await asio::this_coro::executor;
  std::optional<Stored> result;
  std::exception_ptr error;
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [&](auto handler) {
        // post_main takes a copyable function; the handler is move-only.
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        app.post_main([&, shared, resume_on] {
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
          asio::post(resume_on, std::move(*shared));
        });
      },
      asio::use_awaitable);
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<R>) co_return std::move(*result);
}

}  // namespace varnik::platform
