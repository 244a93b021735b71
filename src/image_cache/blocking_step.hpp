#pragma once

// A Result-returning job on the blocking pool; a job that throws answers the exception's text
// instead of crossing the coroutine boundary.

#include <exception>
#include <utility>

#include "runtime/result.hpp"
#include "runtime/runtime.hpp"

namespace varnik::image_cache {

template <class Fn>
auto blocking_step(asio::thread_pool& pool, Fn fn) -> asio::awaitable<std::invoke_result_t<Fn>> {
  using R = std::invoke_result_t<Fn>;
  try {
    co_return co_await runtime::blocking(pool, std::move(fn));
  } catch (const std::exception& e) {
    co_return R(fail(e.what()));
  } catch (...) {
    co_return R(fail("blocking job failed"));
  }
}

}  // namespace varnik::image_cache
