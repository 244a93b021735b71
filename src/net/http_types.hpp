#pragma once

// One HTTP exchange as the client sees it: the request to send and the final response.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/url.hpp"
#include "runtime/result.hpp"

namespace varnik::net {

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header&) const = default;
};

// The largest response body the client reads into memory.
inline constexpr std::size_t kDefaultMaxBodyBytes = std::size_t{256} << 20;
// The failure of a body beyond `limit` bytes: "response body too large (limit <n> bytes)".
std::string body_too_large_text(std::size_t limit);
// Redirects followed in a row; one more fails the exchange.
inline constexpr std::size_t kMaxRedirects = 10;
// The login token's header name.
inline constexpr std::string_view kTokenHeader = "token";

struct HttpRequest {
  std::string method = "GET";  // an HTTP method token, sent as written
  std::string url;
  std::vector<Header> headers;  // appended in order; none replaces another
  std::optional<std::string> body;
  // A bound on the whole exchange, body included; none waits as long as the server takes.
  std::optional<std::chrono::milliseconds> timeout;
  // A bound on a stall: the exchange fails once this long passes without a byte of the
  // response (connecting and waiting for the head count too). A body that keeps arriving,
  // however slowly, is never cut by it.
  std::optional<std::chrono::milliseconds> stall_timeout;
  // When set, a body that breaks after a complete response head (cut, timed out, stalled or
  // too large) answers that response, with the bytes read so far and `body_error` set, instead
  // of failing the exchange: the caller still learns the status.
  bool keep_head_on_body_failure = false;
  std::size_t max_body_bytes = kDefaultMaxBodyBytes;
  // When set, the `token` header goes only to requests of this origin: it is left out when the
  // URL has another origin and dropped for good once a redirect leaves it.
  std::optional<Origin> token_origin;
  // When set, the body of a final response with a status of 200 to 299 is handed to it piece by
  // piece as it arrives, instead of being kept in the response (whose `body` stays empty, and
  // `max_body_bytes` does not bound it); other responses keep their bodies as usual. A failure
  // of the sink ends the exchange with the sink's error. Called on the client's own strand.
  std::function<Status(std::string_view)> body_sink;
};

struct HttpResponse {
  std::uint16_t status = 0;
  std::string url;  // after redirects
  std::vector<Header> headers;
  std::string body;
  // Only with keep_head_on_body_failure: the body could not be read whole; the client's text.
  std::optional<std::string> body_error;

  // The first header of this name (any letter case).
  std::optional<std::string> header(std::string_view name) const;
  // The body decoded to text by its Content-Type charset and byte-order mark.
  std::string text() const;
};

// The standard reason phrase of a status code ("OK", "Not Found"), empty for unknown codes.
std::string_view reason_phrase(std::uint16_t status);

// A header name is an HTTP token; a value has no control character but tab (and no DEL).
bool is_valid_header_name(std::string_view name);
bool is_valid_header_value(std::string_view value);
bool equals_ignore_case(std::string_view a, std::string_view b);

}  // namespace varnik::net
