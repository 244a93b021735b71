/*
 * Holds the small rules shared by requests and responses: comparing and finding header names,
 * checking names and values, decoding a body to text and wording a status or a size failure. The
 * functions keep no state, and the response's text method builds on its header lookup.
 */
#include "net/http_types.hpp"

#include <algorithm>

#include "net/media_type.hpp"
#include "net/text_decode.hpp"

namespace varnik::net {

// Folds only ASCII letters, whatever the locale; other bytes must match exactly. The sizes are
// compared first because std::equal reads as many characters from `b` as `a` has.
bool equals_ignore_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lx = (x >= 'A' && x <= 'Z') ? static_cast<char>(x - 'A' + 'a') : x;
           const auto ly = (y >= 'A' && y <= 'Z') ? static_cast<char>(y - 'A' + 'a') : y;
           return lx == ly;
         });
}

// The limit is written in plain bytes, so the default of 256 << 20 reads "(limit 268435456
// bytes)".
std::string body_too_large_text(std::size_t limit) {
  return "response body too large (limit " + std::to_string(limit) + " bytes)";
}

// Answers a copy of the value, or nothing when the name is absent. A header sent several times
// yields just its first value here; the others must be read from `headers`.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const Header& h : headers) {
    if (equals_ignore_case(h.name, name)) return h.value;
  }
  return std::nullopt;
}

std::string HttpResponse::text() const {
  const std::optional<std::string> content_type = header("Content-Type");
  // A missing header is passed on as "no type", which differs from a header that is present but
  // empty. In the other call the view points into the local string, which outlives the call.
  if (!content_type) return decode_response_text(body, std::nullopt);
  return decode_response_text(body, std::string_view(*content_type));
}

// The emptiness test is needed because all_of is true for an empty range. Request methods are
// checked with this function too.
bool is_valid_header_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), is_token_char);
}

// An empty value is valid. Carriage return and line feed are refused, so a value cannot end its
// line and begin another header.
bool is_valid_header_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char ch) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the range test; the cast
    // lets them through, so UTF-8 text is accepted.
    const auto c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 32 && c != 127);
  });
}

// The views point at string literals and so stay valid for the program's life.
std::string_view reason_phrase(std::uint16_t status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    // Codes without an entry, such as 306 or 599, give an empty phrase, so a caller that prints it
    // must cope with none.
    default:
      return "";
  }
}

}  // namespace varnik::net
