#pragma once

// The asynchronous HTTP client: libcurl's multi-socket interface driven by Asio, so a call that
// waits for a connection, a response head or a body holds no thread. Every call is its own
// client: a fresh multi and easy handle, no connection or cookie shared with any other call.
//
// Defaults: no time-out unless the request sets one; redirects followed, at most 10 in a row;
// http and https only; no cookie store; `Accept: */*` unless the request has an Accept header;
// TLS with libcurl's default certificate verification.
//
// Errors are the texts the page sees:
//   "builder error"                          bad URL, method, header name or value (nothing sent)
//   "builder error for url (<url>)"          a URL, or a redirect target, not http or https
//   "error sending request for url (<url>)"  connect, TLS, send or time-out before the head
//   "error following redirect for url (<url>)"  more than 10 redirects in a row
//   "error decoding response body"           the body was cut, failed or timed out
//   "response body too large (limit <n> bytes)"
//   "download stalled for url (<url>): no data received for <n> seconds"   (stall_timeout)

#include "net/http_types.hpp"
#include "runtime/asio.hpp"
#include "runtime/result.hpp"

namespace varnik::net {

// Sends `request` and reads the whole response. Runs on the awaiting coroutine's executor.
asio::awaitable<Result<HttpResponse>> fetch(HttpRequest request);

// The request as it will be sent: the URL parsed, every header checked. Fails with the builder
// errors above; nothing is sent when it fails.
struct PreparedRequest {
  std::string method;
  Url url;
  std::vector<Header> headers;
  std::optional<std::string> body;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::chrono::milliseconds> stall_timeout;
  bool keep_head_on_body_failure = false;
  std::size_t max_body_bytes = kDefaultMaxBodyBytes;
  std::optional<Origin> token_origin;
  std::function<Status(std::string_view)> body_sink;
};

// The failure text of a stall of `stall` at `url`.
std::string stall_error_text(std::string_view url, std::chrono::milliseconds stall);
Result<PreparedRequest> prepare_request(HttpRequest request);

}  // namespace varnik::net
