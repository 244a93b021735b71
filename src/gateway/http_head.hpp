#pragma once

// The head of an HTTP answer as it goes on the wire, written straight into one text: the status
// line, Content-Type (when the answer has one), Connection where the version needs it to say
// what happens next (close on HTTP/1.1, keep-alive on HTTP/1.0), Content-Length and the blank
// line. The bytes are those Beast writes for the same answer. No I/O here.

#include <cstddef>
#include <string>
#include <string_view>

namespace varnik::gateway {

struct AnswerHead {
  unsigned status = 200;
  std::string_view reason;        // the status's reason phrase
  unsigned version = 11;          // 10 * major + minor, as the request gave it
  bool keep_alive = true;         // whether the connection stays open after the answer
  std::string_view content_type;  // empty: none
  std::size_t body_size = 0;
};

std::string answer_head(const AnswerHead& head);

}  // namespace varnik::gateway
