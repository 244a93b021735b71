/*
 * Turns the bytes of a Windows bitmap into RGB or RGBA pixels with the top row first. The entry
 * point parses the header, refuses combinations of compression, depth and row order it does not
 * handle, and holds the output size against the caller's limit before it reads a palette or
 * allocates pixels. One of two decoders then walks the pixel data, run-length or plain, and writes
 * through a canvas that hides the row order and the channel count. Errors travel back as values,
 * so a failed decode hands out no partial picture.
 */
#include "image_cache/bmp_decoder.hpp"

#include <algorithm>
#include <bit>
#include <limits>

namespace varnik::image_cache {
namespace {

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitfields = 3;
constexpr std::uint32_t kAlphaBitfields = 6;

// Little-endian read without a bounds check: the caller must have made sure that both bytes exist.
std::uint32_t u16_at(Bytes d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at]) | (static_cast<std::uint32_t>(d[at + 1]) << 8);
}
std::uint32_t u32_at(Bytes d, std::size_t at) {
  return u16_at(d, at) | (u16_at(d, at + 2) << 16);
}

// One channel's mask: where it sits and how many bits it has.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  // Accepts a mask only when its set bits form one unbroken run. 0x03e0 gives shift 5 and 5 bits,
  // and 0x03e0 >> 5 equals 31, so it passes; 0x05 has 2 bits but 5 is not 3, so it fails. A zero
  // mask is valid and stands for an absent channel.
  static Result<Channel> from(std::uint32_t mask) {
    Channel c;
    c.mask = mask;
    if (mask == 0) return c;
    c.shift = std::countr_zero(mask);
    c.bits = std::popcount(mask);
    // The 32-bit mask has its own case because shifting a 32-bit one by 32 is undefined.
    if ((mask >> c.shift) != (c.bits == 32 ? 0xffffffffu : ((1u << c.bits) - 1))) {
      return fail("non-contiguous bit mask");
    }
    return c;
  }

  std::uint8_t read(std::uint32_t pixel) const {
    if (mask == 0) return 0;
    const std::uint64_t value = (pixel & mask) >> shift;
    const std::uint64_t max = (std::uint64_t{1} << bits) - 1;
    // Stretches the value to 0..255, rounded to nearest: 16 of a 5-bit channel gives (4080 + 15) /
    // 31 = 132, and 31 gives 255. The arithmetic is 64-bit because a wide mask times 255 would
    // overflow 32 bits.
    return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
  }
};

struct Header {
  std::uint32_t data_offset = 0;
  std::uint32_t header_size = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;  // negative: rows from the top
  std::uint32_t bpp = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t colours_used = 0;
  std::uint32_t masks[4] = {0, 0, 0, 0};
  bool has_masks = false;
  std::size_t palette_offset = 0;
  std::size_t palette_entry = 4;
};

Result<Header> read_header(Bytes d) {
  // 14 bytes of file header plus the 12 of the smallest info header, which covers the reads up to
  // the size check for longer headers.
  if (d.size() < 26) return fail("file too short for a bitmap header");
  Header h;
  h.data_offset = u32_at(d, 10);
  h.header_size = u32_at(d, 14);
  const std::size_t info = 14;
  if (h.header_size == 12) {
    h.width = u16_at(d, info + 4);
    h.height = static_cast<std::int16_t>(u16_at(d, info + 6));
    h.bpp = u16_at(d, info + 10);
    h.palette_entry = 3;
  } else if (h.header_size >= 40) {
    // The whole declared header must be present; that covers the fixed offsets read in this
    // branch.
    if (d.size() < info + h.header_size) return fail("file too short for its header");
    h.width = static_cast<std::int32_t>(u32_at(d, info + 4));
    h.height = static_cast<std::int32_t>(u32_at(d, info + 8));
    h.bpp = u16_at(d, info + 14);
    h.compression = u32_at(d, info + 16);
    h.colours_used = u32_at(d, info + 32);
    if (h.header_size >= 52) {
      for (int i = 0; i < 3; ++i) h.masks[i] = u32_at(d, info + 40 + 4 * i);
      h.has_masks = true;
    }
    if (h.header_size >= 56) h.masks[3] = u32_at(d, info + 52);
  } else {
    return fail("unsupported header size");
  }
  h.palette_offset = info + h.header_size;
  // With a 40-byte header the masks follow it and push the palette back: from offset 54 to 66 for
  // three masks, or 70 for four. Longer headers carry the masks inside.
  if ((h.compression == kBitfields || h.compression == kAlphaBitfields) && h.header_size == 40) {
    const std::size_t count = h.compression == kAlphaBitfields ? 4 : 3;
    if (d.size() < h.palette_offset + 4 * count) return fail("file too short for bit masks");
    for (std::size_t i = 0; i < count; ++i) h.masks[i] = u32_at(d, h.palette_offset + 4 * i);
    h.has_masks = true;
    h.palette_offset += 4 * count;
  }
  // Refusing the lowest 32-bit height keeps both sides at or below 2^31 - 1 once the sign is
  // dropped.
  if (h.width <= 0 || h.height == 0 || h.height == std::numeric_limits<std::int32_t>::min()) {
    return fail("invalid image dimensions");
  }
  return h;
}

// Holds a reference to the output, so the output must outlive it and have its size and pixels set
// before a row is asked for.
class Canvas {
 public:
  Canvas(BmpPixels& out, bool top_down) : out_(out), top_down_(top_down) {}
  std::uint8_t* row(std::uint32_t file_row) {
    // In a bottom-up file of height 3, file row 0 lands in output row 2. The file row must be
    // below the height, or the subtraction wraps.
    const std::uint32_t y = top_down_ ? file_row : out_.height - 1 - file_row;
    return out_.pixels.data() + static_cast<std::size_t>(y) * out_.width * out_.bands;
  }
  void put(std::uint8_t* at, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    at[0] = r;
    at[1] = g;
    at[2] = b;
    if (out_.bands == 4) at[3] = a;
  }
  std::uint32_t bands() const { return out_.bands; }

 private:
  BmpPixels& out_;
  bool top_down_;
};

struct Palette {
  std::vector<std::uint8_t> rgb;  // 3 bytes per entry
  std::size_t size() const { return rgb.size() / 3; }
};

// Meant for depths up to 8. A declared count of zero means the full 2^bpp, and 256 is the ceiling.
// The gap before the pixel data can lower it further: palette at 54, pixels at 118 and 4-byte
// entries leave 16 colours even at 8 bits per pixel.
Result<Palette> read_palette(Bytes d, const Header& h) {
  Palette palette;
  std::size_t count = h.colours_used != 0 ? h.colours_used : (std::size_t{1} << h.bpp);
  if (count > 256) count = 256;
  // Writers that leave the count at zero often store fewer entries than the depth allows.
  if (h.data_offset > h.palette_offset) {
    count = std::min(count, (h.data_offset - h.palette_offset) / h.palette_entry);
  }
  const std::size_t end = h.palette_offset + count * h.palette_entry;
  if (end > d.size()) return fail("file too short for its palette");
  palette.rgb.reserve(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = h.palette_offset + i * h.palette_entry;
    // Entries are stored blue, green, red, and are turned round here.
    palette.rgb.push_back(d[at + 2]);
    palette.rgb.push_back(d[at + 1]);
    palette.rgb.push_back(d[at]);
  }
  return palette;
}

void put_index(Canvas& canvas, std::uint8_t* at, const Palette& palette, std::size_t index) {
  // A short palette makes such indexes possible; they paint opaque black instead of failing the
  // decode.
  if (index >= palette.size()) return canvas.put(at, 0, 0, 0, 255);
  const std::uint8_t* c = palette.rgb.data() + index * 3;
  canvas.put(at, c[0], c[1], c[2], 255);
}

Status decode_uncompressed(Bytes d, const Header& h, BmpPixels& out, Canvas& canvas,
                           const Palette& palette) {
  // Rows are padded to 4 bytes: 5 pixels of 24 bits take (120 + 31) / 32 * 4 = 16 bytes for 15
  // bytes of colour.
  const std::uint64_t stride = ((std::uint64_t{h.bpp} * out.width + 31) / 32) * 4;
  // The offset is tested first so that the subtraction cannot wrap.
  if (h.data_offset > d.size() || stride * out.height > d.size() - h.data_offset) {
    return fail("pixel data is truncated");
  }
  Channel channels[4];
  if (h.bpp == 16 || h.bpp == 32) {
    std::uint32_t masks[4] = {h.masks[0], h.masks[1], h.masks[2], h.masks[3]};
    // Without a mask compression the layout is fixed, 5-5-5 or 8-8-8, and masks found in a longer
    // header are ignored. The spare bits are not taken as alpha.
    if (h.compression == kRgb) {
      if (h.bpp == 16) {
        masks[0] = 0x7c00, masks[1] = 0x03e0, masks[2] = 0x001f;
      } else {
        masks[0] = 0x00ff0000, masks[1] = 0x0000ff00, masks[2] = 0x000000ff;
      }
      masks[3] = 0;
    }
    for (int i = 0; i < 4; ++i) {
      Result<Channel> c = Channel::from(masks[i]);
      if (!c) return c.take_error();
      channels[i] = *c;
    }
  }
  for (std::uint32_t file_row = 0; file_row < out.height; ++file_row) {
    const std::uint8_t* src = d.data() + h.data_offset + file_row * stride;
    std::uint8_t* dst = canvas.row(file_row);
    for (std::uint32_t x = 0; x < out.width; ++x, dst += canvas.bands()) {
      switch (h.bpp) {
        case 1:
          // The leftmost pixel sits in the highest bit: x = 10 reads bit 5 of the row's second
          // byte.
          put_index(canvas, dst, palette, (src[x / 8] >> (7 - x % 8)) & 1);
          break;
        case 2:
          put_index(canvas, dst, palette, (src[x / 4] >> (6 - 2 * (x % 4))) & 3);
          break;
        case 4:
          put_index(canvas, dst, palette, (src[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15);
          break;
        case 8:
          put_index(canvas, dst, palette, src[x]);
          break;
        case 24:
          canvas.put(dst, src[3 * x + 2], src[3 * x + 1], src[3 * x], 255);
          break;
        case 16:
        case 32: {
          const std::uint32_t px =
              h.bpp == 16 ? u16_at(d, src - d.data() + 2 * x) : u32_at(d, src - d.data() + 4 * x);
          canvas.put(dst, channels[0].read(px), channels[1].read(px), channels[2].read(px),
                     channels[3].mask != 0 ? channels[3].read(px) : 255);
          break;
        }
        default:
          return fail("unsupported bit depth");
      }
    }
  }
  return ok();
}

// Run-length encoded 8 or 4 bits per pixel; rows from the bottom. Pixels a run skips stay black.
Status decode_rle(Bytes d, const Header& h, BmpPixels& out, Canvas& canvas,
                  const Palette& palette) {
  const bool four = h.compression == kRle4;
  std::size_t at = h.data_offset;
  std::uint32_t x = 0;
  std::uint32_t row = 0;
  // Pixels beyond the picture are dropped while x still advances, so an overlong run neither
  // writes outside the buffer nor spills into the next row.
  auto put = [&](std::size_t index) {
    if (x < out.width && row < out.height) {
      put_index(canvas, canvas.row(row) + static_cast<std::size_t>(x) * out.bands, palette, index);
    }
    ++x;
  };
  // Reaching the last row ends the loop too, so the end-of-bitmap marker may be absent. Each pass
  // consumes at least two bytes, and the length test also covers a start offset beyond the data.
  while (row < out.height) {
    if (at + 2 > d.size()) return fail("run-length data is truncated");
    const std::uint8_t count = d[at];
    const std::uint8_t value = d[at + 1];
    at += 2;
    if (count > 0) {
      for (std::uint32_t i = 0; i < count; ++i) {
        // In 4-bit mode the two halves of the byte alternate: count 5 with value 0x12 paints 1, 2,
        // 1, 2, 1.
        put(four ? ((i % 2 == 0) ? value >> 4 : value & 15) : value);
      }
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++row;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta
      if (at + 2 > d.size()) return fail("run-length data is truncated");
      x += d[at];
      row += d[at + 1];
      at += 2;
    } else {  // absolute run of `value` pixels, padded to 16 bits
      // A 4-bit run of 5 pixels takes 3 bytes and one of padding, so the position moves on by 4.
      const std::size_t bytes = four ? (value + 1) / 2 : value;
      if (at + bytes > d.size()) return fail("run-length data is truncated");
      for (std::uint32_t i = 0; i < value; ++i) {
        put(four ? ((i % 2 == 0) ? d[at + i / 2] >> 4 : d[at + i / 2] & 15) : d[at + i]);
      }
      at += bytes + (bytes % 2);
    }
  }
  return ok();
}

}  // namespace

Result<BmpPixels> decode_bmp(Bytes data, std::uint64_t max_bytes) {
  if (data.size() < 2 || data[0] != 'B' || data[1] != 'M') return fail("no bitmap signature");
  Result<Header> header = read_header(data);
  if (!header) return header.take_error();
  const Header& h = *header;

  const bool rle = h.compression == kRle8 || h.compression == kRle4;
  const bool masked = h.compression == kBitfields || h.compression == kAlphaBitfields;
  if (h.compression != kRgb && !rle && !masked) return fail("unsupported compression");
  if (rle && h.bpp != (h.compression == kRle8 ? 8u : 4u)) return fail("invalid compression");
  if (masked && h.bpp != 16 && h.bpp != 32) return fail("invalid compression");
  if (rle && h.height < 0) return fail("run-length bitmaps cannot be top-down");

  BmpPixels out;
  out.width = static_cast<std::uint32_t>(h.width);
  out.height = static_cast<std::uint32_t>(h.height < 0 ? -h.height : h.height);
  // Alpha is kept only when the file gives its own masks and the alpha mask is not zero.
  out.bands = (h.bpp == 16 || h.bpp == 32) && h.compression != kRgb && h.masks[3] != 0 ? 4 : 3;
  // Two sides of at most 2^31 - 1 times four bands stay below 2^64, so the product cannot wrap
  // before the comparison.
  const std::uint64_t size = std::uint64_t{out.width} * out.height * out.bands;
  if (size > max_bytes) return fail(kMemoryLimitText);

  Palette palette;
  if (h.bpp <= 8) {
    Result<Palette> p = read_palette(data, h);
    if (!p) return p.take_error();
    palette = std::move(p).value();
  }
  // The zero fill is what shows where run-length data skips pixels.
  out.pixels.assign(size, 0);
  Canvas canvas(out, h.height < 0);
  Status decoded = rle ? decode_rle(data, h, out, canvas, palette)
                       : decode_uncompressed(data, h, out, canvas, palette);
  if (!decoded) return decoded.take_error();
  return out;
}

}  // namespace varnik::image_cache
