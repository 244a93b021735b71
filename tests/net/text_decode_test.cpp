/*
 * Checks how response bytes become UTF-8 text, and the two parsers that choice rests on: encoding
 * labels and media types. One table runs header and body pairs through decode_response_text, where
 * a byte-order mark comes first, then the header's charset, then UTF-8. The later tests pin label
 * lookup and media type parsing on their own, so a failure in the table can be traced to one of
 * them. The tests share no state and can run in any order.
 */
#include "net/text_decode.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "net/media_type.hpp"

namespace varnik::net {
namespace {

// U+FFFD in UTF-8. Expected texts repeat it once per replacement, so the tests pin the number of
// replacements as well as their presence.
const std::string kFffd = "\xEF\xBF\xBD";

struct TextCase {
  // nullopt stands for a response with no Content-Type at all, which is a different input from a
  // header that fails to parse.
  std::optional<std::string> content_type;
  std::string body;
  std::string text;
};

TEST(ResponseText, DecodesByCharsetAndByteOrderMark) {
  // With `charset= gbk` the unquoted space spoils the label, so D6 D0 is read as UTF-8: D6 wants a
  // continuation byte, D0 is not one, and D0 then ends the input, giving two replacements. Bodies
  // with a zero byte pass their length, as a bare literal would stop at the zero.
  const TextCase cases[] = {
      {std::nullopt, "plain", "plain"},
      {"text/plain; charset=gbk", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"text/plain;charset=\"GB2312\"", "\xD6\xD0", "\xE4\xB8\xAD"},
      {"text/plain; charset=\" gbk \"", "\xD6\xD0", "\xE4\xB8\xAD"},
      {"text/plain; charset= gbk", "\xD6\xD0", kFffd + kFffd},
      {"text/html; charset=gb18030", "\xD6\xD0", "\xE4\xB8\xAD"},
      // A byte-order mark wins over the header and is removed.
      {"text/plain; charset=gbk", "\xFF\xFE\x2D\x4E\x87\x65", "\xE4\xB8\xAD\xE6\x96\x87"},
      {std::nullopt, "\xFE\xFF\x4E\x2D", "\xE4\xB8\xAD"},
      {"text/plain; charset=windows-1252",
       "\xEF\xBB\xBF"
       "abc",
       "abc"},
      // Header problems fall back to UTF-8.
      {"text/plain ; charset=gbk", "\xD6\xD0", kFffd + kFffd},
      {"text/plain; charset=gbk\x01", "\xD6\xD0", kFffd + kFffd},
      {"text/plain; charset=no-such-label", "ok", "ok"},
      {"not a media type", "ok", "ok"},
      // Encodings done by hand.
      {"text/plain; charset=latin1", "\x80\x81\xE9", "\xE2\x82\xAC\xC2\x81\xC3\xA9"},
      {"text/plain; charset=us-ascii", "\x9F", "\xC5\xB8"},
      {"text/plain; charset=x-user-defined", "a\x80\xFF", "a\xEF\x9E\x80\xEF\x9F\xBF"},
      {"text/plain; charset=iso-2022-kr", "abc", kFffd},
      {"text/plain; charset=replacement", "", ""},
      {"text/plain; charset=iso-8859-16", "\xAA\xA4", "\xC8\x98\xE2\x82\xAC"},
      // ICU converters.
      {"text/plain; charset=shift_jis", "\x82\xA0", "\xE3\x81\x82"},
      {"text/plain; charset=windows-1251", "\xC0", "\xD0\x90"},
      {"text/plain; charset=euc-kr", "\xB0\xA1", "\xEA\xB0\x80"},
      {"text/plain; charset=big5", "\xA4\x40", "\xE4\xB8\x80"},
      {"text/plain; charset=koi8-r", "\xC1", "\xD0\xB0"},
      // Malformed sequences become U+FFFD, one per maximal subpart.
      {std::nullopt,
       "a\xFF"
       "b",
       "a" + kFffd + "b"},
      {std::nullopt, "\xE4\xB8", kFffd},
      {std::nullopt, "\xF0\x80\x80", kFffd + kFffd + kFffd},
      {std::nullopt, "\xED\xA0\x80", kFffd + kFffd + kFffd},
      {std::nullopt, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"text/plain; charset=utf-16le", std::string("A\0B", 3), "A" + kFffd},
      {"text/plain; charset=utf-16le", std::string("\x3D\xD8\x00\xDE", 4), "\xF0\x9F\x98\x80"},
      {"text/plain; charset=utf-16le",
       std::string("\x3D\xD8"
                   "A\x00",
                   4),
       kFffd + "A"},
      {"text/plain; charset=gbk", "\xD6", kFffd},
  };
  for (const TextCase& c : cases) {
    // The two calls stay apart because a string_view and nullopt have no common type for a
    // conditional argument.
    const std::string text = c.content_type
                                 ? decode_response_text(c.body, std::string_view(*c.content_type))
                                 : decode_response_text(c.body, std::nullopt);
    EXPECT_EQ(text, c.text) << c.content_type.value_or("(none)");
  }
}

// Lookup gives null for an unknown label, so the lines that dereference are for labels that must
// be known.
TEST(ResponseText, LabelsFollowTheEncodingStandard) {
  EXPECT_EQ(encoding_name(*encoding_for_label("GBK")), "GBK");
  EXPECT_EQ(encoding_name(*encoding_for_label("x-gbk")), "GBK");
  // This mapping is why byte 80 under `latin1` decodes to the euro sign in the table above.
  EXPECT_EQ(encoding_name(*encoding_for_label("iso-8859-1")), "windows-1252");
  EXPECT_EQ(encoding_name(*encoding_for_label("utf-16")), "UTF-16LE");
  // Whitespace around a label and its letter case do not count.
  EXPECT_EQ(encoding_name(*encoding_for_label("\tUnicode-1-1-UTF-8\n")), "UTF-8");
  EXPECT_EQ(encoding_name(*encoding_for_label("hz-gb-2312")), "replacement");
  EXPECT_EQ(encoding_for_label("utf-7"), nullptr);
  EXPECT_EQ(encoding_for_label(""), nullptr);
}

TEST(MediaType, ParsesTypeSubtypeAndParameters) {
  EXPECT_TRUE(parse_media_type("image/png"));
  // A trailing semicolon with nothing after it is accepted, while a parameter name without `=` is
  // refused below.
  EXPECT_TRUE(parse_media_type("text/plain; charset=utf-8;"));
  EXPECT_TRUE(parse_media_type("multipart/form-data; boundary=\"a b\""));
  EXPECT_FALSE(parse_media_type(""));
  EXPECT_FALSE(parse_media_type("image"));
  EXPECT_FALSE(parse_media_type("image/"));
  EXPECT_FALSE(parse_media_type("/png"));
  EXPECT_FALSE(parse_media_type("image/png\r\nX-Evil: 1"));
  EXPECT_FALSE(parse_media_type("image/png; charset"));
  EXPECT_FALSE(parse_media_type("text/plain; charset=\"open"));
  // The parameter name is matched without regard to case, but its value keeps the case it was
  // written in.
  EXPECT_EQ(parse_media_type("Text/Plain; CharSet=GBK")->param("charset"), "GBK");
}

}  // namespace
}  // namespace varnik::net
