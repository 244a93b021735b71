#include "gateway/disconnect_watch.hpp"

#include <algorithm>

#include <boost/asio/as_tuple.hpp>

namespace varnik::gateway {

asio::awaitable<void> watch_disconnect(asio::ip::tcp::socket& socket,
                                       boost::beast::flat_buffer& buffer) {
  constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
  // How much one read takes at most.
  constexpr std::size_t kTakeAtOnce = 4 * 1024;
  // A read, not a wait for the socket to be readable: a read tries the socket first, so the end
  // of the stream that came while the request was read is seen as well.
  while (buffer.size() < buffer.max_size()) {
    const std::size_t room = std::min(buffer.max_size() - buffer.size(), kTakeAtOnce);
    const auto [error, n] = co_await socket.async_read_some(buffer.prepare(room), kTuple);
    buffer.commit(n);
    // The end of the stream, a reset or a failed socket: no one is left to answer. (A cancelled
    // read ends the watch too.)
    if (error) co_return;
  }
  // Full: what comes after the buffered bytes is read once the connection has used them.
  asio::steady_timer forever(co_await asio::this_coro::executor,
                             asio::steady_timer::time_point::max());
  (void)co_await forever.async_wait(kTuple);
}

}  // namespace varnik::gateway
