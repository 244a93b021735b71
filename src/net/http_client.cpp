/*
 * Checks a request and starts its transfer. Preparing it parses the URL and moves the fields into
 * the form the transfer takes; fetching prepares first, returns any error before a transfer
 * starts, and otherwise suspends the coroutine until the transfer calls its handler.
 */
#include "net/http_client.hpp"

#include "net/transfer.hpp"

namespace varnik::net {

Result<PreparedRequest> prepare_request(HttpRequest request) {
  const Error builder_error = fail("builder error");
  // The method obeys the same token rule as a header name, so an empty one fails as well.
  if (!is_valid_header_name(request.method)) return builder_error;
  for (const Header& header : request.headers) {
    if (!is_valid_header_name(header.name) || !is_valid_header_value(header.value)) {
      return builder_error;
    }
  }
  Result<Url> url = parse_url(request.url);
  if (!url) return builder_error;
  if (!url->is_http()) return fail("builder error for url (" + url->text + ")");
  // The fields are carried over one by one: a field added to both structs has no effect until it
  // is copied here.
  PreparedRequest prepared;
  prepared.method = std::move(request.method);
  prepared.url = std::move(url).value();
  prepared.headers = std::move(request.headers);
  prepared.body = std::move(request.body);
  prepared.timeout = request.timeout;
  prepared.stall_timeout = request.stall_timeout;
  prepared.keep_head_on_body_failure = request.keep_head_on_body_failure;
  prepared.max_body_bytes = request.max_body_bytes;
  prepared.token_origin = std::move(request.token_origin);
  prepared.body_sink = std::move(request.body_sink);
  return prepared;
}

// Whole seconds are printed as seconds, anything else in milliseconds: 30000 gives "30 seconds",
// 1500 gives "1500 ms".
std::string stall_error_text(std::string_view url, std::chrono::milliseconds stall) {
  const auto count = stall.count();
  const std::string amount =
      count % 1000 == 0 ? std::to_string(count / 1000) + " seconds" : std::to_string(count) + " ms";
  return "download stalled for url (" + std::string(url) + "): no data received for " + amount;
}

asio::awaitable<Result<HttpResponse>> fetch(HttpRequest request) {
  Result<PreparedRequest> prepared = prepare_request(std::move(request));
  if (!prepared) co_return prepared.take_error();
  auto executor = co_await asio::this_coro::executor;
  // Adapts the callback-style transfer to co_await. Capturing `prepared` by reference holds
  // because it lives in this coroutine's frame, which is still there when the lambda runs and
  // moves the request out.
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable),
                                          void(Result<HttpResponse>)>(
      [executor, &prepared](auto handler) {
        detail::start_transfer(executor, std::move(prepared).value(),
                               detail::FetchHandler(std::move(handler)));
      },
      asio::use_awaitable);
}

}  // namespace varnik::net
