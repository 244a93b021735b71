/*
 * Makes fixture images by running ImageMagick's convert and reads back just enough of PNG and JPEG
 * headers to check them, without decoding pixels. An image travels as a byte vector: make_image
 * has the file written and loads it through read_file, and png_info or jpeg_info parse the result.
 * Bytes they don't recognise give default fields, not an exception. expected_quant_table uses the
 * row-major order in which jpeg_info stores tables, so the two compare element by element.
 */
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace varnik::image_cache::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "varnik-image-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so it needs a writable buffer, and the pointer it returns
  // is into that buffer.
  const char* made = mkdtemp(pattern.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ByteVec make_image(const std::filesystem::path& folder, const std::string& arguments,
                   const std::string& name, const std::string& prefix) {
  const std::filesystem::path out = folder / name;
  // A prefix makes ImageMagick choose the format from it instead of the extension; the file still
  // lands at the plain path.
  const std::string target = prefix.empty() ? out.string() : prefix + ":" + out.string();
  const std::string command = "convert " + arguments + " '" + target + "' 2>/dev/null";
  const int rc = std::system(command.c_str());
  EXPECT_EQ(rc, 0) << command;
  return read_file(out);
}

ByteVec read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return ByteVec(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const ByteVec& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

ByteVec text_bytes(const std::string& text) {
  return ByteVec(text.begin(), text.end());
}

namespace {

std::uint32_t be32(const ByteVec& b, std::size_t at) {
  // Widening before the shift keeps a top byte of 0x80 or more out of the sign bit of int.
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}
std::uint32_t be16(const ByteVec& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 8) | b[at + 1];
}

// Maps a coefficient's place in the stream to its row-major index: entry 2 is 8, so the third
// value belongs to row 1, column 0.
constexpr int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr int kLuminance[64] = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                                58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                                22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                                77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                                103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};
constexpr int kChrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                  24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

}  // namespace

bool is_png(const ByteVec& bytes) {
  static const ByteVec signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // 33 bytes cover the 8-byte signature and the whole 25-byte IHDR chunk, which keeps png_info's
  // fixed offsets in range.
  return bytes.size() >= 33 && std::equal(signature.begin(), signature.end(), bytes.begin());
}

PngInfo png_info(const ByteVec& bytes) {
  PngInfo info;
  if (!is_png(bytes)) return info;
  info.width = be32(bytes, 16);
  info.height = be32(bytes, 20);
  info.bit_depth = bytes[24];
  info.colour_type = bytes[25];
  return info;
}

JpegInfo jpeg_info(const ByteVec& b) {
  JpegInfo info;
  if (b.size() < 4 || b[0] != 0xff || b[1] != 0xd8) return info;
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xff) return info;
    const int marker = b[at + 1];
    // Entropy-coded data follows the start of scan and is not split into length-prefixed segments,
    // so the walk ends here.
    if (marker == 0xda || marker == 0xd9) break;
    const std::size_t length = be16(b, at + 2);
    const std::size_t body = at + 4;
    // The length counts its own two bytes. One 8-bit table gives 67, of which 65 are payload.
    if (body + length - 2 > b.size()) return info;
    if (marker == 0xdb) {
      for (std::size_t p = body; p < body + length - 2;) {
        const int precision = b[p] >> 4;
        const int id = b[p] & 15;
        // One segment may define several tables. Ids skipped over stay as empty vectors.
        if (static_cast<int>(info.tables.size()) <= id) info.tables.resize(id + 1);
        std::vector<int> natural(64);
        for (int i = 0; i < 64; ++i) {
          natural[kZigzag[i]] = precision ? static_cast<int>(be16(b, p + 1 + 2 * i)) : b[p + 1 + i];
        }
        info.tables[id] = natural;
        p += 1 + 64 * (precision ? 2 : 1);
      }
    } else if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
               marker != 0xcc) {
      info.baseline = marker == 0xc0;
      info.height = be16(b, body + 1);
      info.width = be16(b, body + 3);
      const int count = b[body + 5];
      for (int i = 0; i < count; ++i) {
        info.components.push_back({b[body + 6 + 3 * i], b[body + 7 + 3 * i], b[body + 8 + 3 * i]});
      }
    }
    at = body + length - 2;
  }
  // Early returns leave this false even when some fields are already filled.
  info.valid = info.width > 0;
  return info;
}

std::vector<int> expected_quant_table(int table, int quality) {
  // Quality must not be 0. Quality 75 gives scale 50, turning 16 into (800 + 50) / 100 = 8;
  // quality 100 gives scale 0, and the clamp lifts every entry to 1.
  const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  const int* base = table == 0 ? kLuminance : kChrominance;
  std::vector<int> out(64);
  for (int i = 0; i < 64; ++i) out[i] = std::clamp((base[i] * scale + 50) / 100, 1, 255);
  return out;
}

}  // namespace varnik::image_cache::test
