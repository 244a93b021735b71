// The text and Base64 cases: our decoders and encoders beside the system's own tools, each
// checked to give the same bytes as the tool.

#include <iconv.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "cases.hpp"
#include "net/base64.hpp"
#include "net/text_decode.hpp"
#include "tools.hpp"

namespace varnik::bench {
namespace {

using std::chrono::nanoseconds;
namespace fs = std::filesystem;

constexpr std::size_t kGbkBytes = std::size_t{32} << 20;
// A multiple of 8, so the fill loop in bench_base64() leaves no zero bytes at the end. It is not a
// multiple of 3 (one byte is left over), so the encoded text ends in padding and the comparison
// with the tool covers that too.
constexpr std::size_t kBase64Bytes = std::size_t{100} << 20;
constexpr int kRounds = 3;

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, which the callers' comparison with our
// text then reports as a difference.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Chinese text in GBK: lines of hanzi from the first level of GB2312 (lead bytes B0–D6, trail
// bytes A1–FE, all assigned) with ASCII digits, spaces and punctuation between them.
std::string make_gbk_text(std::size_t size) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> lead(0xB0, 0xD6);
  std::uniform_int_distribution<int> trail(0xA1, 0xFE);
  // Draws 0 to 6 give a hanzi, 7 and 8 that same digit, and 9 a comma with a space.
  std::uniform_int_distribution<int> kind(0, 9);
  std::string text;
  text.reserve(size + 64);
  std::size_t column = 0;
  while (text.size() < size) {
    const int k = kind(random);
    if (k < 7) {
      text.push_back(static_cast<char>(lead(random)));
      text.push_back(static_cast<char>(trail(random)));
      column += 2;
    } else if (k < 9) {
      text.push_back(static_cast<char>('0' + k));
      ++column;
    } else {
      text.append(", ");
      column += 2;
    }
    // The count is in bytes and is checked between whole characters, so a line break never lands
    // inside a two-byte pair. A full line is 80 or 81 bytes long: 79 plus a pair gives 81.
    if (column >= 80) {
      text.push_back('\n');
      column = 0;
    }
  }
  return text;
}

// GBK to UTF-8 through glibc's iconv(3) in one call; empty on failure.
std::string iconv_in_process(const std::string& gbk) {
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  // A two-byte hanzi becomes three UTF-8 bytes and an ASCII byte stays one, so three bytes for
  // every two of input are enough; the 16 covers the odd byte that the division drops. For 1001
  // bytes of input this is 500 * 3 + 16 = 1516.
  std::string out(gbk.size() / 2 * 3 + 16, '\0');
  char* in_ptr = const_cast<char*>(gbk.data());
  std::size_t in_left = gbk.size();
  char* out_ptr = out.data();
  std::size_t out_left = out.size();
  // iconv() moves the pointers and lowers both counts as it goes, so out_left ends as the unused
  // part of the buffer, which the resize below cuts off.
  const std::size_t rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) return {};
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace

void bench_gbk_decoding(Report& report, const fs::path& scratch) {
  const std::string gbk = make_gbk_text(kGbkBytes);
  const net::Encoding* encoding = net::encoding_for_label("gbk");
  if (encoding == nullptr) {
    report.fail("the label gbk names no encoding");
    return;
  }
  std::string ours_text;
  const nanoseconds ours = best_of(kRounds, [&] {
    // Frees the last round's text before the new one is built; a plain assignment would keep both
    // alive at once and make the allocator find memory for a second buffer.
    std::string().swap(ours_text);
    ours_text = net::decode_text(gbk, *encoding);
  });
  const std::string what = "GBK → UTF-8, " + std::to_string(gbk.size() >> 20) + " MiB";

  std::string libc_text;
  const nanoseconds libc = best_of(kRounds, [&] {
    std::string().swap(libc_text);
    libc_text = iconv_in_process(gbk);
  });
  if (libc_text.empty()) {
    report.notes.push_back("iconv(3) has no GBK converter: no in-process reference");
  } else if (libc_text != ours_text) {
    report.fail("GBK: our text differs from iconv(3)'s");
  }

  std::string reference = "-";
  std::string ratio;
  if (have_tool("iconv")) {
    const fs::path in = scratch / "gbk.txt";
    const fs::path out = scratch / "gbk.utf8";
    write_file(in, gbk);
    int exit_code = 0;
    // The tool's time takes in starting the process and its file reads and writes, while ours goes
    // from memory to memory.
    const nanoseconds tool = best_of(kRounds, [&] {
      exit_code =
          run_tool({"iconv", "-f", "GBK", "-t", "UTF-8", in.string()}, {.out = out}).exit_code;
    });
    if (exit_code != 0) {
      report.fail("iconv exited with " + std::to_string(exit_code));
    } else if (read_file(out) != ours_text) {
      report.fail("GBK: our text differs from the iconv command's");
    }
    fs::remove(in);
    fs::remove(out);
    reference = "iconv: " + format_rate(gbk.size(), tool);
    ratio = format_ratio(ours, tool);
  } else {
    report.notes.push_back("iconv not found: no command reference for GBK decoding");
  }
  report.rows.push_back({what, format_rate(gbk.size(), ours), reference, ratio});
  if (!libc_text.empty()) {
    report.rows.push_back({"  beside iconv(3) in-process", "",
                           "iconv(3): " + format_rate(gbk.size(), libc), format_ratio(ours, libc)});
  }
}

void bench_base64(Report& report, const fs::path& scratch) {
  std::string bytes(kBase64Bytes, '\0');
  {
    std::mt19937_64 random(7);
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      const std::uint64_t word = random();
      // Takes the word apart by shifts, low byte first, so the bytes do not depend on the
      // machine's byte order: 0x0201 puts 01 before 02.
      for (int b = 0; b < 8; ++b) bytes[i + b] = static_cast<char>(word >> (8 * b));
    }
  }
  const std::string mib = std::to_string(bytes.size() >> 20) + " MiB";

  std::string encoded;
  const nanoseconds encode = best_of(kRounds, [&] {
    std::string().swap(encoded);
    encoded = net::base64_encode(bytes);
  });
  bool round_trip = false;
  const nanoseconds decode = best_of(kRounds, [&] {
    Result<std::vector<std::uint8_t>> decoded = net::base64_decode(encoded);
    // The order of the tests matters: a failed decode must not be dereferenced, and the size check
    // keeps std::equal from reading past the end of bytes. The cast is needed where char is
    // signed, as 0xFF would otherwise compare as -1 against 255.
    round_trip =
        decoded && decoded->size() == bytes.size() &&
        std::equal(decoded->begin(), decoded->end(), bytes.begin(),
                   [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
  });
  if (!round_trip) report.fail("Base64: decoding our text did not give the bytes back");

  if (!have_tool("base64")) {
    report.notes.push_back("base64 not found: no reference for Base64");
    report.rows.push_back({"Base64 encode, " + mib, format_rate(bytes.size(), encode), "-", ""});
    report.rows.push_back({"Base64 decode, " + mib, format_rate(bytes.size(), decode), "-", ""});
    return;
  }
  const fs::path raw = scratch / "bytes.bin";
  const fs::path text = scratch / "bytes.b64";
  write_file(raw, bytes);
  int encode_exit = 0;
  const nanoseconds tool_encode = best_of(kRounds, [&] {
    // Without -w0 the tool breaks its output into lines of 76 characters, and the comparison below
    // expects one unbroken text.
    encode_exit = run_tool({"base64", "-w0", raw.string()}, {.out = text}).exit_code;
  });
  if (encode_exit != 0) {
    report.fail("base64 exited with " + std::to_string(encode_exit));
  } else if (read_file(text) != encoded) {
    report.fail("Base64: our text differs from coreutils base64's");
  }
  int decode_exit = 0;
  const nanoseconds tool_decode = best_of(kRounds, [&] {
    // Reads the file left by the encode rounds, so both files are removed only after this. Of the
    // tool's decoding, just the exit code is checked.
    decode_exit = run_tool({"base64", "-d", text.string()}).exit_code;
  });
  if (decode_exit != 0) report.fail("base64 -d exited with " + std::to_string(decode_exit));
  fs::remove(raw);
  fs::remove(text);

  report.rows.push_back({"Base64 encode, " + mib, format_rate(bytes.size(), encode),
                         "base64 -w0: " + format_rate(bytes.size(), tool_encode),
                         format_ratio(encode, tool_encode)});
  report.rows.push_back({"Base64 decode, " + mib, format_rate(bytes.size(), decode),
                         "base64 -d: " + format_rate(bytes.size(), tool_decode),
                         format_ratio(decode, tool_decode)});
}

}  // namespace varnik::bench
