#pragma once

// What the media cache's routines use of the world outside: the blocking pool, a GET through
// the HTTP client, and the waits between download attempts (a timer of the async runtime;
// tests put shorter ones in).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "runtime/asio.hpp"
#include "runtime/result.hpp"

namespace varnik::image_cache {

struct GetRequest {
  std::string url;
  // Sent as the "token" header when present and not empty.
  std::optional<std::string> token;
  // The bound on the whole exchange, body included; none waits as long as the server takes.
  std::optional<std::chrono::milliseconds> timeout;
};

struct GetResponse {
  std::uint16_t status = 0;
  std::string body;
  // Set when the response head arrived but its body could not be read: the client's text.
  std::optional<std::string> body_error;
};

// Fails with the HTTP client's text when no response head arrived (set-up, connect, send,
// time-out).
using HttpGet = std::function<asio::awaitable<Result<GetResponse>>(GetRequest)>;
using Wait = std::function<asio::awaitable<void>(std::chrono::milliseconds)>;

// A timer of the async runtime on the awaiting coroutine's executor.
asio::awaitable<void> timer_wait(std::chrono::milliseconds duration);

struct MediaIo {
  asio::thread_pool* pool = nullptr;
  HttpGet get;
  Wait wait = timer_wait;
};

// "HTTP <code> <reason phrase>", "<unknown status code>" in place of a phrase it lacks.
std::string http_status_text(std::uint16_t status);

}  // namespace varnik::image_cache
