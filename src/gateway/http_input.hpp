#pragma once

// What the HTTP layer reads from a request before any gateway check runs: query strings into
// records, multipart/form-data bodies (RFC 7578) part by part, the bearer check, and the
// Host and Origin checks that keep web pages away from the gateway. No I/O here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/result.hpp"

namespace varnik::gateway {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded: "&"-separated pairs, "+" as space, percent escapes;
// invalid UTF-8 is replaced.
QueryPairs decode_query(std::string_view query);

struct TargetQuery {
  std::string target_id;
  static Result<TargetQuery> from_query(const QueryPairs& pairs);
};
struct GroupMessagesQuery {
  std::string target_id;
  std::optional<std::int64_t> limit;
  static Result<GroupMessagesQuery> from_query(const QueryPairs& pairs);
};
struct ImageProxyQuery {
  std::string url;
  static Result<ImageProxyQuery> from_query(const QueryPairs& pairs);
};

// The boundary of a multipart/form-data content type; none when it is not one or has none.
std::optional<std::string> multipart_boundary(std::string_view content_type);

// Whether the content type is application/json (or application/<x>+json).
bool is_json_content_type(std::string_view content_type);

struct MultipartPart {
  std::string name;
  std::optional<std::string> file_name;
  std::optional<std::string> content_type;
  std::string data;
  // The content as text in the charset its content type names (UTF-8 when none).
  std::string text() const;
};

// Reads the parts of a whole body one by one.
class MultipartReader {
 public:
  MultipartReader(std::string_view body, std::string boundary);
  // The next part, none at the end, or the fault.
  Result<std::optional<MultipartPart>> next();

 private:
  std::string_view body_;
  std::string delimiter_;  // "--" + boundary
  std::size_t pos_ = 0;
  bool started_ = false;
  bool finished_ = false;
};

// The bearer check on the first Authorization header's value (none: no such header).
bool check_bearer_value(const std::optional<std::string>& authorization, std::string_view token);

// Whether a Host header names a loopback host ("localhost", 127.0.0.0/8, "[::1]"), any port.
bool is_loopback_host(std::string_view host);
// Whether an Origin header is the application's own (its pages are served on varnik://app).
bool is_own_origin(std::string_view origin);

// Replaces invalid UTF-8 sequences with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace varnik::gateway
