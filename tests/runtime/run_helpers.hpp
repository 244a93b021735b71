#pragma once

// Small helpers for driving coroutines in tests: spawn on an io_context and keep the outcome.

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>

#include <optional>

#include "runtime/asio.hpp"

namespace varnik::testing {

// Runs everything that is ready now (the context may have run out of work before).
inline void settle(asio::io_context& io) {
  io.restart();
  io.poll();
}

template <class T>
void spawn_into(asio::io_context& io, asio::awaitable<T> work, std::optional<T>& out) {
  asio::co_spawn(io, std::move(work), [&out](std::exception_ptr error, T value) {
    if (!error) out.emplace(std::move(value));
  });
}

template <class T>
void spawn_cancellable(asio::io_context& io, asio::awaitable<T> work, std::optional<T>& out,
                       asio::cancellation_signal& signal) {
  asio::co_spawn(
      io, std::move(work),
      asio::bind_cancellation_slot(signal.slot(), [&out](std::exception_ptr error, T value) {
        if (!error) out.emplace(std::move(value));
      }));
}

}  // namespace varnik::testing
