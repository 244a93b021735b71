/*
 * Pins down the rules by which the image cache names files, recognises formats, computes sizes and
 * decodes bitmaps. The tests share no fixture and create no files: each passes literal strings,
 * sizes or in-memory bytes to a function and compares the result, so they can run in any order.
 * Two helpers supply the binary input: one turns text into a byte vector, the other assembles a
 * BMP file field by field. Most tests are tables, where a new rule is a new row and the row's
 * neighbours show where the limit lies.
 */
#include <gtest/gtest.h>

#include "image_cache/avatar.hpp"
#include "image_cache/bmp_decoder.hpp"
#include "image_cache/cache_paths.hpp"
#include "image_cache/image_export.hpp"
#include "image_cache/image_format.hpp"
#include "image_cache/image_work.hpp"
#include "test_support.hpp"

namespace varnik::image_cache {
namespace {

// Copies exactly the bytes in the view, zeros included. A bare literal is cut at its first zero
// byte when it becomes a string, so callers whose data holds zeros pass std::string with an
// explicit length.
test::ByteVec bytes_of(std::string_view text) {
  return test::ByteVec(text.begin(), text.end());
}

TEST(CacheNameTest, ThumbnailExtensionsAndPaths) {
  EXPECT_EQ(thumb_extension_for("png"), "png");
  EXPECT_EQ(thumb_extension_for("gif"), "png");
  EXPECT_EQ(thumb_extension_for("webp"), "png");
  EXPECT_EQ(thumb_extension_for("avif"), "png");
  // The lookup itself is case-sensitive, so "PNG" falls through to jpg. The path function below
  // still maps abc.PNG to abc.png, which means it must lower the case before it asks.
  EXPECT_EQ(thumb_extension_for("PNG"), "jpg");
  EXPECT_EQ(thumb_extension_for("jpeg"), "jpg");
  EXPECT_EQ(derive_thumb_path("/u/images/full/x.JPEG"), "/u/images/thumb/x.jpg");
  EXPECT_EQ(derive_thumb_path("/u/images/full/abc.PNG"), "/u/images/thumb/abc.png");
  // Without an extension the folder is still swapped, but no extension is added.
  EXPECT_EQ(derive_thumb_path("/u/images/full/noext"), "/u/images/thumb/noext");
  // Only the folder holding the file is taken for the "full" folder.
  EXPECT_EQ(derive_thumb_path("/home/full/images/full/a.bmp"), "/home/full/images/thumb/a.jpg");
  EXPECT_EQ(derive_thumb_path("/u/other.d/pic"), "/u/other.d/pic");
}

TEST(CacheNameTest, PathTextReplacesBytesThatAreNotUtf8) {
  // The literal is split because a hex escape takes in as many hex digits as follow, and b is one
  // of them. The stray byte becomes the three-byte UTF-8 form of U+FFFD and its neighbours
  // survive.
  EXPECT_EQ(valid_utf8("a\xff"
                       "b"),
            "a\xef\xbf\xbd"
            "b");
  EXPECT_EQ(valid_utf8("图"), "图");
}

TEST(FormatTest, SignaturesInOrder) {
  // Rows with an explicit length contain zero bytes that a plain literal would lose. The RIFF and
  // ftyp pairs show that the container tag alone is not enough: the brand after it decides, so
  // WAVE and heic stay Unknown.
  const std::pair<std::string, ImageFormat> cases[] = {
      {std::string("\x89PNG\r\n\x1a\n", 8), ImageFormat::Png},
      {"\xff\xd8\xff\xe0", ImageFormat::Jpeg},
      {"GIF89a..", ImageFormat::Gif},
      {"GIF87a..", ImageFormat::Gif},
      {"RIFF\x01\x02\x03\x04WEBPVP8 ", ImageFormat::WebP},
      {"RIFF\x01\x02\x03\x04WAVE", ImageFormat::Unknown},
      {std::string("MM\x00\x2a", 4), ImageFormat::Tiff},
      {std::string("II\x2a\x00", 4), ImageFormat::Tiff},
      {"DDS \x7c", ImageFormat::Dds},
      {"BM\x36\x00", ImageFormat::Bmp},
      {std::string("\x00\x00\x01\x00", 4), ImageFormat::Ico},
      {"#?RADIANCE\n", ImageFormat::Hdr},
      {std::string("\x00\x00\x00\x1c"
                   "ftypavif",
                   12),
       ImageFormat::Avif},
      {std::string("\x00\x00\x00\x1c"
                   "ftypheic",
                   12),
       ImageFormat::Unknown},
      {"v/1\x01", ImageFormat::OpenExr},
      {"qoif", ImageFormat::Qoi},
      {"P6\n", ImageFormat::Pnm},
      {"P8\n", ImageFormat::Unknown},
      {"farbfeld", ImageFormat::Farbfeld},
      {"", ImageFormat::Unknown},
  };
  for (const auto& [data, format] : cases) {
    EXPECT_EQ(sniff_format(bytes_of(data)), format) << format_name(format);
  }
  EXPECT_EQ(full_extension_for(ImageFormat::Tiff), "jpg");
  EXPECT_EQ(full_extension_for(ImageFormat::Avif), "avif");
}

TEST(AvatarTest, SignatureTestNeedsTwelveBytes) {
  // The first two rows differ by one byte: 3 + 9 = 12 passes and 3 + 8 = 11 fails with the same
  // signature. The HTML row is 15 bytes long, so it is its content that gets it refused.
  const std::pair<std::string, bool> cases[] = {
      {std::string("\xff\xd8\xff") + std::string(9, 'x'), true},
      {std::string("\xff\xd8\xff") + std::string(8, 'x'), false},
      {std::string("\x89PNG\r\n\x1a\n", 8) + "xxxx", true},
      {"GIF87axxxxxx", true},
      {"RIFFxxxxWEBP", true},
      {"BMxxxxxxxxxx", true},
      {std::string("\x00\x00\x00\x18", 4) + "ftypmif1", true},
      {"<!doctype html>", false},
  };
  for (const auto& [data, expected] : cases) EXPECT_EQ(looks_like_image(bytes_of(data)), expected);
}

TEST(AvatarTest, FileNamesArePlainAndBounded) {
  EXPECT_EQ(*avatar_file_name("abc", -1), "abc_-1.jpg");
  EXPECT_EQ(*avatar_file_name("u1", 2), "u1_2.jpg");
  for (const char* bad : {"a/b", "a\\b", "c:d", "..\x01"}) EXPECT_FALSE(avatar_file_name(bad, 1));
  // The two long ids differ in their last character alone, so shortening by plain truncation would
  // give both users the same file. The bound of 255 is the usual limit in bytes for one file name.
  const Result<std::string> a = avatar_file_name(std::string(400, 'x') + "a", 1);
  const Result<std::string> b = avatar_file_name(std::string(400, 'x') + "b", 1);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_LE(a->size(), 255u);
}

TEST(ExportTest, FitMath) {
  // The longer side is brought down to 1280 and the other is rounded: 5000 to 1280 is a factor of
  // 0.256, and 1280 * 0.256 = 327.68 gives 328. A side never drops below 1, and images that
  // already fit are not enlarged.
  const std::pair<Size, Size> clipboard[] = {{{4000, 3000}, {1280, 960}},
                                             {{1280, 5000}, {328, 1280}},
                                             {{3000, 1}, {1280, 1}},
                                             {{1280, 1280}, {1280, 1280}},
                                             {{10, 20}, {10, 20}}};
  for (const auto& [in, out] : clipboard) EXPECT_EQ(fit_within(in, CLIPBOARD_MAX_SIDE), out);
  EXPECT_EQ(fit_within({481, 10}, THUMB_MAX_SIDE), (Size{480, 10}));
  EXPECT_EQ(fit_within({10000, 1}, THUMB_MAX_SIDE), (Size{480, 1}));
}

TEST(ExportTest, UnsupportedUrlTextCutsAtACharacterBoundary) {
  std::string chinese;
  for (int i = 0; i < 40; ++i) chinese += "图";
  // The limit is 32 bytes, as the ASCII case below shows. Each of these characters takes three
  // bytes, so byte 32 falls inside the eleventh and the cut moves back to 30, after ten whole
  // characters.
  EXPECT_EQ(unsupported_url_text(chinese), "unsupported url: " + chinese.substr(0, 30));
  EXPECT_EQ(unsupported_url_text("HTTP://example.com/a/very/long/path/to.png"),
            "unsupported url: HTTP://example.com/a/very/long/p");
  EXPECT_EQ(unsupported_url_text("short"), "unsupported url: short");
}

TEST(ExportTest, SuggestedExtensionFromTheFilenameQuery) {
  // A name without an extension yields png, but one ending in a bare dot yields an empty
  // extension. A leading dot does not start an extension, so .hidden is passed over for b.gif. In
  // the row with two question marks the second belongs to the value of a, so no filename parameter
  // exists.
  const std::pair<const char*, const char*> cases[] = {
      {"https://h/i?filename=Photo.JPG", "jpg"},
      {"https://h/i?x=1&filename=pic", "png"},
      {"https://h/i?filename=%E5%9B%BE.webp", "webp"},
      {"https://h/i?filename=.hidden&filename=b.gif", "gif"},
      {"https://h/i?filename=dir.d/x", "png"},
      {"https://h/i?filename=a.", ""},
      {"https://h/i?a=1?filename=b.gif", "png"},
      {"https://h/i", "png"},
  };
  for (const auto& [url, extension] : cases) EXPECT_EQ(suggested_extension(url), extension) << url;
}

TEST(ExportTest, SavePathFollowsTheContentOnlyWhenTheSuggestionWasKept) {
  // Arguments are the chosen path, the suggested extension and the one found in the content. The
  // path changes if it still carries the suggestion, compared without regard to case; photo.jpeg
  // differs from png and is left alone.
  EXPECT_EQ(decide_save_path("/d/image.png", "png", "jpg"), "/d/image.jpg");
  EXPECT_EQ(decide_save_path("/d/photo.jpeg", "png", "jpg"), "/d/photo.jpeg");
  EXPECT_EQ(decide_save_path("/d/image.gif", "gif", std::nullopt), "/d/image.gif");
  EXPECT_EQ(decide_save_path("/d/image.PNG", "png", "gif"), "/d/image.gif");
  EXPECT_EQ(sniff_save_extension(bytes_of("GIF89a")), "gif");
  EXPECT_EQ(sniff_save_extension(bytes_of("\xff\xd8\xff")), "jpg");
  EXPECT_EQ(sniff_save_extension(bytes_of("RIFF....WEB")), std::nullopt);
  EXPECT_EQ(sniff_save_extension(bytes_of("BM")), "bmp");
}

// A bitmap file: header, info header of `info_size`, then `rest` (masks, palette, pixels).
test::ByteVec bitmap(std::int32_t width, std::int32_t height, std::uint16_t bpp,
                     std::uint32_t compression, const test::ByteVec& rest,
                     std::uint32_t palette_bytes = 0) {
  test::ByteVec b;
  // BMP fields are little-endian, so the low byte goes first, and u32 likewise writes its low half
  // first.
  auto u16 = [&b](std::uint32_t v) {
    b.push_back(v & 0xff);
    b.push_back((v >> 8) & 0xff);
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xffff);
    u16(v >> 16);
  };
  b.push_back('B');
  b.push_back('M');
  u32(54 + static_cast<std::uint32_t>(rest.size()));
  u32(0);
  // Pixel offset: 14 bytes of file header plus 40 of info header make 54, and whatever precedes
  // the pixels in `rest` is added. An 8-byte palette therefore gives 62.
  u32(54 + palette_bytes);
  u32(40);
  u32(static_cast<std::uint32_t>(width));
  // The cast keeps the bit pattern of a negative height, which marks a top-down bitmap.
  u32(static_cast<std::uint32_t>(height));
  u16(1);
  u16(bpp);
  u32(compression);
  u32(0);
  u32(0);
  u32(0);
  u32(0);
  u32(0);
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

TEST(BmpDecoderTest, DepthsOrientationsAndDamage) {
  // 2 x 2, 24 bits, bottom-up: the first row in the file is the bottom one.
  const test::ByteVec rgb24 = bitmap(2, 2, 24, 0,
                                     {0, 0, 255, 0, 255, 0, 0, 0,        // red, green
                                      255, 0, 0, 255, 255, 255, 0, 0});  // blue, white
  Result<BmpPixels> p = decode_bmp(rgb24, kMaxDecodeBytes);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->bands, 3u);
  // Pixels are stored as blue, green, red, and each 6-byte row is padded to 8. The output is RGB
  // from the top row down without padding: blue, white, red, green.
  EXPECT_EQ(p->pixels, (test::ByteVec{0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0}));

  // 2 x 1 top-down, 8 bits with a two-colour palette.
  const test::ByteVec paletted = bitmap(2, -1, 8, 0, {0, 0, 255, 0, 0, 255, 0, 0, 0, 1, 0, 0}, 8);
  p = decode_bmp(paletted, kMaxDecodeBytes);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->pixels, (test::ByteVec{255, 0, 0, 0, 255, 0}));

  // 1 x 1, 32 bits with bit masks and alpha.
  const test::ByteVec masked = bitmap(
      1, 1, 32, 6,
      {0, 0, 0xff, 0, 0, 0xff, 0, 0, 0xff, 0, 0, 0, 0, 0, 0, 0xff, 0x10, 0x20, 0x30, 0x80}, 16);
  p = decode_bmp(masked, kMaxDecodeBytes);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->bands, 4u);
  // The masks pick bytes 2, 1, 0 and 3 of the pixel, so 10 20 30 80 comes out as 30 20 10 80.
  EXPECT_EQ(p->pixels, (test::ByteVec{0x30, 0x20, 0x10, 0x80}));

  // 4 x 1 run-length encoded: a run of three index-1 pixels, one literal... then end.
  const test::ByteVec rle = bitmap(4, 1, 8, 1, {0, 0, 0, 0, 255, 255, 255, 0, 3, 1, 1, 0, 0, 1}, 8);
  p = decode_bmp(rle, kMaxDecodeBytes);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->pixels, (test::ByteVec{255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0}));

  // Dropping four bytes removes the two padding bytes and also two bytes of the white pixel, so
  // real pixel data is missing.
  const test::ByteVec truncated(rgb24.begin(), rgb24.end() - 4);
  EXPECT_FALSE(decode_bmp(truncated, kMaxDecodeBytes));
  // 30000 * 30000 * 3 is 2.7 billion bytes. The file has no pixel data either, yet the limit is
  // the error reported, so the size has to be checked before the data is read.
  const Result<BmpPixels> huge = decode_bmp(bitmap(30000, 30000, 24, 0, {}), kMaxDecodeBytes);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), "Memory limit exceeded");
}

}  // namespace
}  // namespace varnik::image_cache
