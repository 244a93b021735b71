#pragma once

// The benchmark's result table: one row per measurement, our figure beside the reference
// tool's, and the ratio of the two (below 1 means our code took less time).

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace varnik::bench {

struct Row {
  std::string what;
  std::string ours;
  std::string reference;  // the tool and its figure, or empty
  std::string ratio;      // our time / the reference's time, or empty
};

struct Report {
  std::vector<Row> rows;
  std::vector<std::string> notes;
  bool failed = false;  // a result was wrong (not merely slow)

  void fail(std::string note) {
    failed = true;
    notes.push_back("FAILED: " + std::move(note));
  }
  void print() const;
};

std::string format_duration(std::chrono::nanoseconds duration);
// Bytes per second of `bytes` handled in `duration`, as MB/s (10^6 bytes).
std::string format_rate(std::size_t bytes, std::chrono::nanoseconds duration);
std::string format_ratio(std::chrono::nanoseconds ours, std::chrono::nanoseconds reference);

}  // namespace varnik::bench
