#include "gateway/disconnect_watch.hpp"

#include <sys/socket.h>

#include <cerrno>

#include <boost/asio/as_tuple.hpp>

namespace varnik::gateway {
namespace {

enum class Peek { Nothing, Bytes, Gone };

// What the socket holds now, without taking it and without blocking: bytes, nothing yet, or
// the end of the client's stream. A reset, or any other error, leaves nothing to answer on
// either, so it counts as the end.
Peek peek(asio::ip::tcp::socket& socket) {
  char byte = 0;
  for (;;) {
    const ssize_t n = ::recv(socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) return Peek::Bytes;
    if (n == 0) return Peek::Gone;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? Peek::Nothing : Peek::Gone;
  }
}

}  // namespace

asio::awaitable<void> watch_disconnect(asio::ip::tcp::socket& socket) {
  constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
  for (;;) {
    const auto [waited] = co_await socket.async_wait(asio::ip::tcp::socket::wait_read, kTuple);
    if (waited) co_return;
    const Peek seen = peek(socket);
    if (seen == Peek::Gone) co_return;
    if (seen == Peek::Bytes) break;
  }
  asio::steady_timer forever(co_await asio::this_coro::executor,
                             asio::steady_timer::time_point::max());
  (void)co_await forever.async_wait(kTuple);
}

}  // namespace varnik::gateway
