/*
 * Turns bytes into Base64 text and back. The encoder sizes its output up front and fills it
 * through a moving pointer, three bytes to four symbols. The decoder looks each character up in a
 * table built at compile time, takes all quads but the last in one loop and then handles the last
 * one to four characters apart, since padding or a short group may stand only there. It stops at
 * the first error and hands out no partial output.
 */
#include "net/base64.hpp"

#include <array>
#include <cstddef>

namespace varnik::net {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Valid table values are below 64, so the top bit is set in this marker alone; the decoder relies
// on that to test four entries with one OR.
constexpr std::uint8_t kInvalid = 0xFF;
constexpr char kPad = '=';

// '=' is not in the alphabet and so stays invalid here, which makes the decoder's main loop reject
// padding in any quad before the last.
constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) entry = kInvalid;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}
constexpr std::array<std::uint8_t, 256> kDecode = make_decode_table();

// The byte is printed as a decimal number, not as a character: '!' at offset 2 reads "Invalid
// symbol 33, offset 2."
Error invalid_symbol(std::size_t offset, std::uint8_t byte) {
  return fail("Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) +
              ".");
}

std::uint8_t byte_at(std::string_view text, std::size_t i) {
  return static_cast<std::uint8_t>(text[i]);
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Rounds up to whole quads: 0 bytes need 0 characters, 1 to 3 need 4, and 4 need 8.
  out.resize((bytes.size() + 2) / 3 * 4);
  char* o = out.data();
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // "Man" packs into 0x4D616E, whose six-bit groups 19, 22, 5 and 46 give "TWFu".
    const std::uint32_t n =
        (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    *o++ = kAlphabet[(n >> 18) & 63];
    *o++ = kAlphabet[(n >> 12) & 63];
    *o++ = kAlphabet[(n >> 6) & 63];
    *o++ = kAlphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One byte fills a symbol and a quarter of the next, whose four low bits stay zero: "M" gives
  // "TQ==".
  if (rest == 1) {
    const std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    *o++ = kAlphabet[(n >> 18) & 63];
    *o++ = kAlphabet[(n >> 12) & 63];
    *o++ = kPad;
    *o++ = kPad;
  } else if (rest == 2) {
    // Two bytes leave two zero bits in the third symbol: "Ma" gives "TWE=".
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    *o++ = kAlphabet[(n >> 18) & 63];
    *o++ = kAlphabet[(n >> 12) & 63];
    *o++ = kAlphabet[(n >> 6) & 63];
    *o++ = kPad;
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  return base64_encode(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The checks run in the order that decides which error a bad input reports: a stray last
// byte first, then every complete quad but the last, then the final (possibly padded) quad.
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  // One character past the last quad can never make a byte. A bad one is reported at once; '=' or
  // a valid symbol passes on, so that errors in earlier quads come first. "TWFuT" ends as "Invalid
  // input length: 5".
  const std::size_t rem = text.size() % 4;
  if (rem == 1) {
    const std::uint8_t last = byte_at(text, text.size() - 1);
    if (last != kPad && kDecode[last] == kInvalid) return invalid_symbol(text.size() - 1, last);
  }
  // The last quad is left to the suffix step even when complete, since it may hold padding.
  const std::size_t body_len = text.size() - rem - (rem == 0 && !text.empty() ? 4 : 0);

  std::vector<std::uint8_t> out;
  // The three bytes beyond the body are the most the suffix can yield; the resize at the end cuts
  // what was not written.
  out.resize(body_len / 4 * 3 + 3);
  std::uint8_t* o = out.data();
  for (std::size_t i = 0; i < body_len; i += 4) {
    const std::uint8_t a = kDecode[byte_at(text, i)];
    const std::uint8_t b = kDecode[byte_at(text, i + 1)];
    const std::uint8_t c = kDecode[byte_at(text, i + 2)];
    const std::uint8_t d = kDecode[byte_at(text, i + 3)];
    // The OR only tells that the quad holds a bad character; the inner loop then finds the first
    // one for the error's offset.
    if (((a | b | c | d) & 0x80) != 0) {
      for (std::size_t j = i; j < i + 4; ++j) {
        if (kDecode[byte_at(text, j)] == kInvalid) return invalid_symbol(j, byte_at(text, j));
      }
    }
    const std::uint32_t n =
        (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) | (std::uint32_t{c} << 6) | d;
    *o++ = static_cast<std::uint8_t>(n >> 16);
    *o++ = static_cast<std::uint8_t>(n >> 8);
    *o++ = static_cast<std::uint8_t>(n);
  }

  // The suffix: at most four bytes.
  std::size_t morsel_count = 0;
  std::size_t padding_count = 0;
  std::size_t first_padding = 0;
  std::uint8_t last_symbol = 0;
  // Symbols that never arrive must count as zero bits in the tail below, hence the zero fill.
  std::array<std::uint8_t, 4> morsels{};
  for (std::size_t k = 0; body_len + k < text.size(); ++k) {
    const std::size_t offset = body_len + k;
    const std::uint8_t byte = byte_at(text, offset);
    if (byte == kPad) {
      // Padding may only follow two or three symbols of the quad.
      if (k < 2) return invalid_symbol(offset, byte);
      if (padding_count == 0) first_padding = k;
      ++padding_count;
      continue;
    }
    // A symbol after padding: the first padding byte is the culprit.
    if (padding_count > 0) return invalid_symbol(body_len + first_padding, kPad);
    const std::uint8_t morsel = kDecode[byte];
    if (morsel == kInvalid) return invalid_symbol(offset, byte);
    last_symbol = byte;
    morsels[morsel_count++] = morsel;
  }
  // Two symbols are the least that hold a byte. Empty text passes here and decodes to no bytes.
  if (!text.empty() && morsel_count < 2) {
    return fail("Invalid input length: " + std::to_string(body_len + morsel_count));
  }
  // Padding is required, not optional: "TQ" and "TQ=" fail here, "TQ==" passes.
  if ((padding_count + morsel_count) % 4 != 0) return fail("Invalid padding");

  // Two, three or four symbols carry 12, 18 or 24 bits, which is one, two or three whole bytes.
  const std::size_t tail_bytes = morsel_count * 6 / 8;
  // The symbols are packed from the top of the word down, so the first decoded byte is its highest
  // eight bits.
  const std::uint32_t tail = (std::uint32_t{morsels[0]} << 26) | (std::uint32_t{morsels[1]} << 20) |
                             (std::uint32_t{morsels[2]} << 14) | (std::uint32_t{morsels[3]} << 8);
  // Masks every bit below the decoded bytes. "TR==" would give the same byte as "TQ==", but its
  // second symbol, 17, leaves a bit set here, so it fails as "Invalid last symbol 82, offset 1."
  const std::uint32_t unused = tail_bytes == 0 ? ~0U : (~0U >> (tail_bytes * 8));
  if ((tail & unused) != 0) {
    return fail("Invalid last symbol " + std::to_string(last_symbol) + ", offset " +
                std::to_string(body_len + morsel_count - 1) + ".");
  }
  for (std::size_t k = 0; k < tail_bytes; ++k) {
    *o++ = static_cast<std::uint8_t>(tail >> (24 - 8 * k));
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

}  // namespace varnik::net
