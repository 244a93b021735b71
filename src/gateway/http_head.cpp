/*
 * Builds the status line and headers of an HTTP answer by appending to one string, leaving the
 * body to the caller.
 */
#include "gateway/http_head.hpp"

namespace varnik::gateway {

std::string answer_head(const AnswerHead& head) {
  std::string out;
  out.reserve(96 + head.reason.size() + head.content_type.size());
  out += "HTTP/";
  // The version's two digits are split: 11 gives 11 / 10 % 10 = 1 and 11 % 10 = 1, hence "1.1".
  out += static_cast<char>('0' + head.version / 10 % 10);
  out += '.';
  out += static_cast<char>('0' + head.version % 10);
  out += ' ';
  out += std::to_string(head.status);
  out += ' ';
  out += head.reason;
  out += "\r\n";
  if (!head.content_type.empty()) {
    out += "Content-Type: ";
    out += head.content_type;
    out += "\r\n";
  }
  if (head.version < 11 && head.keep_alive) out += "Connection: keep-alive\r\n";
  if (head.version >= 11 && !head.keep_alive) out += "Connection: close\r\n";
  out += "Content-Length: ";
  out += std::to_string(head.body_size);
  out += "\r\n\r\n";
  return out;
}

}  // namespace varnik::gateway
