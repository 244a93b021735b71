/*
 * Assembles a one-file upload body in memory as a single string. The part is framed by two lines
 * holding the boundary, and the header value from content_type repeats that boundary, so header
 * and body must come from the same form.
 */
#include "net/multipart.hpp"

#include "net/media_type.hpp"
#include "net/random.hpp"

namespace varnik::net {

std::string MultipartForm::content_type() const {
  return "multipart/form-data; boundary=" + boundary;
}

std::string new_boundary() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(4 * 17);
  for (int i = 0; i < 4; ++i) {
    if (i > 0) out.push_back('-');
    const std::uint64_t value = random_u64();
    // Takes the highest four bits first and keeps leading zeros, so each number fills 16 digits.
    for (int shift = 60; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0x0F]);
  }
  return out;
}

std::string escape_file_name(std::string_view file_name) {
  std::string out;
  out.reserve(file_name.size());
  for (const char c : file_name) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

Result<MultipartForm> build_file_form(std::string_view field_name, std::string_view file_name,
                                      std::string_view content_type,
                                      std::span<const std::uint8_t> bytes, std::string boundary) {
  // The content type becomes a header line of the part: only a parsed media type may.
  if (!parse_media_type(content_type)) return fail("builder error");
  MultipartForm form;
  form.boundary = std::move(boundary);
  std::string& body = form.body;
  body.reserve(bytes.size() + 256 + file_name.size());
  body += "--" + form.boundary + "\r\n";
  body += "Content-Disposition: form-data; name=\"" + escape_file_name(field_name) +
          "\"; filename=\"" + escape_file_name(file_name) + "\"\r\n";
  body += "Content-Type: ";
  body += content_type;
  body += "\r\n\r\n";
  // The explicit length keeps zero bytes in the file.
  body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // This leading CR LF belongs to the delimiter, not to the file's content.
  body += "\r\n--" + form.boundary + "--\r\n";
  return form;
}

}  // namespace varnik::net
