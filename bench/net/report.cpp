/*
 * Lays out the collected rows as a plain text table on standard output, and turns durations, rates
 * and ratios into the short strings that fill it. The cases call the format functions while they
 * build their rows, so print() handles finished text. It goes over the rows twice, first to find
 * the widest cell of the first three columns, then to write each row padded to those widths.
 */
#include "report.hpp"

#include <algorithm>
#include <cstdio>

namespace varnik::bench {
namespace {

// Display width of a UTF-8 text: every code point counts one column (the table is ASCII apart
// from the micro sign and the multiplication sign).
std::size_t width(const std::string& text) {
  std::size_t columns = 0;
  for (const char c : text) {
    // Skips continuation bytes (10xxxxxx): µ is C2 B5, and only the C2 counts.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
  }
  return columns;
}

std::string pad(const std::string& text, std::size_t columns) {
  const std::size_t have = width(text);
  // Comparing first keeps the unsigned subtraction from wrapping.
  return have >= columns ? text : text + std::string(columns - have, ' ');
}

std::string printf_string(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

void Report::print() const {
  const Row header{"case", "varnik", "reference", "ratio"};
  std::size_t w[3] = {width(header.what), width(header.ours), width(header.reference)};
  for (const Row& row : rows) {
    w[0] = std::max(w[0], width(row.what));
    w[1] = std::max(w[1], width(row.ours));
    w[2] = std::max(w[2], width(row.reference));
  }
  auto line = [&](const Row& row) {
    std::printf("%s  %s  %s  %s\n", pad(row.what, w[0]).c_str(), pad(row.ours, w[1]).c_str(),
                pad(row.reference, w[2]).c_str(), row.ratio.c_str());
  };
  std::printf("\n");
  line(header);
  // The 6 is the three two-space gaps and the 8 is room for the ratio column, which is not
  // measured.
  std::printf("%s\n", std::string(w[0] + w[1] + w[2] + 6 + 8, '-').c_str());
  for (const Row& row : rows) line(row);
  if (!notes.empty()) std::printf("\n");
  for (const std::string& note : notes) std::printf("%s\n", note.c_str());
  std::printf("\nratio: varnik's time / the reference's time (below 1: varnik took less time)\n");
  std::fflush(stdout);
}

std::string format_duration(std::chrono::nanoseconds duration) {
  const double ns = static_cast<double>(duration.count());
  // The limits are tested before rounding, so 999,960 ns prints as 1000.0 µs.
  if (ns < 1e3) return printf_string("%.0f ns", ns);
  if (ns < 1e6) return printf_string("%.1f µs", ns / 1e3);
  if (ns < 1e9) return printf_string("%.2f ms", ns / 1e6);
  return printf_string("%.2f s", ns / 1e9);
}

std::string format_rate(std::size_t bytes, std::chrono::nanoseconds duration) {
  if (duration.count() <= 0) return "-";
  const double seconds = static_cast<double>(duration.count()) / 1e9;
  // 32 MiB in 40 ms is 33.55 / 0.04, printed as 839 MB/s.
  return printf_string("%.0f MB/s", static_cast<double>(bytes) / 1e6 / seconds);
}

std::string format_ratio(std::chrono::nanoseconds ours, std::chrono::nanoseconds reference) {
  if (reference.count() <= 0) return "-";
  return printf_string("%.2f",
                       static_cast<double>(ours.count()) / static_cast<double>(reference.count()));
}

}  // namespace varnik::bench
