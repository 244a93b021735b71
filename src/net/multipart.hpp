#pragma once

// A multipart/form-data body of one file part, built by hand (RFC 7578, delimiter lines as in
// RFC 2046, every line ended by CR LF):
//
//   --<boundary>
//   Content-Disposition: form-data; name="<field>"; filename="<file name>"
//   Content-Type: <content type>
//
//   <bytes>
//   --<boundary>--
//
// In the file name a backslash and a double quote get a backslash before them; CR and LF are
// written as %0D and %0A so that a name can never start a header line of its own.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace varnik::net {

struct MultipartForm {
  std::string boundary;
  std::string body;
  // "multipart/form-data; boundary=<boundary>"
  std::string content_type() const;
};

// Four random 64-bit numbers as 16 lower-case hexadecimal digits each, joined by '-'.
std::string new_boundary();

// The file name as it stands between the quotes of the filename parameter.
std::string escape_file_name(std::string_view file_name);

// Fails with "builder error" when `content_type` is not a media type.
Result<MultipartForm> build_file_form(std::string_view field_name, std::string_view file_name,
                                      std::string_view content_type,
                                      std::span<const std::uint8_t> bytes, std::string boundary);

}  // namespace varnik::net
