/*
 * Checks the multipart form builder byte for byte, along with the boundary, file name and media
 * type rules that keep its header lines well formed.
 */
#include "net/multipart.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_shape.hpp"

namespace varnik::net {
namespace {

TEST(Multipart, BoundaryIsFourRandomHexNumbers) {
  const std::string a = new_boundary();
  EXPECT_TRUE(
      text_shape::matches(a, "xxxxxxxxxxxxxxxx-xxxxxxxxxxxxxxxx-xxxxxxxxxxxxxxxx-xxxxxxxxxxxxxxxx"))
      << a;
  EXPECT_NE(a, new_boundary());
}

TEST(Multipart, BodyBytes) {
  const std::vector<std::uint8_t> bytes{'P', 'N', 'G', 0, '\r', '\n'};
  auto form = build_file_form("file", "a.png", "image/png", bytes, "B0");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->content_type(), "multipart/form-data; boundary=B0");
  using namespace std::string_literals;
  // The s suffix keeps the length of the literal, so the comparison runs past the NUL after "PNG".
  // The file's own trailing CR LF must survive, followed by a second CR LF that belongs to the
  // closing boundary.
  EXPECT_EQ(form->body,
            "--B0\r\n"
            "Content-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
            "Content-Type: image/png\r\n"
            "\r\n"
            "PNG\0\r\n"
            "\r\n"
            "--B0--\r\n"s);
}

TEST(Multipart, FileNamesCannotBreakTheHeader) {
  EXPECT_EQ(escape_file_name("a\"b\\c.png"), "a\\\"b\\\\c.png");
  // An encoded CR LF cannot end the header line, so the rest stays part of the name.
  EXPECT_EQ(escape_file_name("x\r\nContent-Type: text/html"), "x%0D%0AContent-Type: text/html");
  EXPECT_EQ(escape_file_name("\xe5\x9b\xbe.png"), "\xe5\x9b\xbe.png");
}

TEST(Multipart, ContentTypeMustBeAMediaType) {
  for (const char* bad : {"", "png", "image/png\r\nX: 1"}) {
    auto form = build_file_form("file", "a", bad, {}, "B");
    ASSERT_FALSE(form) << bad;
    EXPECT_EQ(form.error(), "builder error");
  }
}

}  // namespace
}  // namespace varnik::net
