// The multipart/form-data reader. The first line of the input is the request's Content-Type
// (the boundary comes from it, or a fixed one when it names none), the rest the body. Nothing
// may crash, the reader ends, and every part lies inside the body.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "gateway/http_input.hpp"

using namespace varnik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view content_type = input.substr(0, newline);
  const std::string_view body =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  const std::string boundary = gateway::multipart_boundary(content_type).value_or("XyZ");

  gateway::MultipartReader reader(body, boundary);
  std::size_t data_bytes = 0;
  // Each part takes at least its delimiter from the body, so the loop is bounded by its size.
  for (std::size_t parts = 0;; ++parts) {
    fuzz::require(parts <= body.size() / (boundary.size() + 2) + 1, "reader does not end");
    auto next = reader.next();
    if (!next || !*next) break;
    const gateway::MultipartPart& part = **next;
    data_bytes += part.data.size();
    fuzz::require(data_bytes <= body.size(), "parts larger than the body");
    (void)part.text();
  }
  return 0;
}
