/*
 * Supplies the default wait between download attempts and the text that reports an HTTP status.
 */
#include "image_cache/media_io.hpp"

#include <fmt/format.h>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>

#include "net/http_types.hpp"

namespace varnik::image_cache {

asio::awaitable<void> timer_wait(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  boost::system::error_code ignored;
  // The error goes into a variable nobody reads, so a cancelled timer ends the wait normally
  // instead of throwing into the awaiting coroutine.
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

std::string http_status_text(std::uint16_t status) {
  const std::string_view phrase = net::reason_phrase(status);
  return fmt::format("HTTP {} {}", status, phrase.empty() ? "<unknown status code>" : phrase);
}

}  // namespace varnik::image_cache
