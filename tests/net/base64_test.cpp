/*
 * Pins the exact text of the encoder and of the strict decoder, going through a helper that folds
 * a decoding failure into an "error: " string so that one comparison covers both outcomes.
 */
#include "net/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnik::net {
namespace {

std::string decoded_text(std::string_view input) {
  auto bytes = base64_decode(input);
  if (!bytes) return "error: " + bytes.error();
  return std::string(bytes->begin(), bytes->end());
}

TEST(Base64, RoundTrips) {
  // The last sample passes its length because it holds a NUL byte, at which a plain C string would
  // end.
  const std::string samples[] = {"",     "f",     "fo",     "foo",
                                 "foob", "fooba", "foobar", std::string("\x00\xff\xfe\x80", 4)};
  for (const std::string& s : samples) {
    const std::string encoded = base64_encode(s);
    EXPECT_EQ(decoded_text(encoded), s) << encoded;
  }
  EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(base64_encode("fooba"), "Zm9vYmE=");
  EXPECT_EQ(base64_encode("foob"), "Zm9vYg==");
  // The bits 11111011 11111111 split into 62, 63 and, after two zero bits are added, 60, which
  // gives "+/8".
  EXPECT_EQ(base64_encode(std::string("\xfb\xff", 2)), "+/8=");
}

struct DecodeCase {
  std::string input;
  std::string expected;  // decoded text or "error: <text>"
};

TEST(Base64, StrictDecodingErrors) {
  // Symbols are reported by byte value and offsets count from zero. In "Zh==" the 'h' stands for
  // 33, binary 100001, whose low four bits belong to no output byte and must be zero, so it is
  // refused where "Zg==" passes.
  const DecodeCase cases[] = {
      {"Zg==", "f"},
      {"Zg", "error: Invalid padding"},
      {"Zg=", "error: Invalid padding"},
      {"Zm9vYg", "error: Invalid padding"},
      {"Z", "error: Invalid input length: 1"},
      {"Zm9vY", "error: Invalid input length: 5"},
      {"Zh==", "error: Invalid last symbol 104, offset 1."},
      {"Zm9=", "error: Invalid last symbol 57, offset 2."},
      {"Zm9v\nYmFy", "error: Invalid symbol 10, offset 4."},
      {"Zm9vYmFy\n", "error: Invalid symbol 10, offset 8."},
      {"data:image/png;base64,AAAA", "error: Invalid symbol 58, offset 4."},
      {"Zm 9v", "error: Invalid symbol 32, offset 2."},
      {"====", "error: Invalid symbol 61, offset 0."},
      {"Z===", "error: Invalid symbol 61, offset 1."},
      {"Zg=a", "error: Invalid symbol 61, offset 2."},
      {"Zg==Zg==", "error: Invalid symbol 61, offset 2."},
      {"Zm9vYmFy=", "error: Invalid symbol 61, offset 8."},
      {"Zm9v-_==", "error: Invalid symbol 45, offset 4."},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(decoded_text(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace varnik::net
