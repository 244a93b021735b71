#pragma once

// The reference tools the benchmark runs beside our code (curl, iconv, base64), started
// directly (no shell) with their standard streams bound to files, and timed from start to exit.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varnik::bench {

struct ToolRun {
  int exit_code = -1;  // -1 when the tool could not be started or was killed
  std::chrono::nanoseconds elapsed{0};
};

struct ToolIo {
  std::filesystem::path in = "/dev/null";
  std::filesystem::path out = "/dev/null";
};

// Runs argv[0] (looked up on PATH) and waits for it.
ToolRun run_tool(const std::vector<std::string>& argv, const ToolIo& io = {});

// True when `name` is found on PATH.
bool have_tool(const std::string& name);

// Wall-clock time of `fn`, best of `rounds`.
template <class Fn>
std::chrono::nanoseconds best_of(int rounds, Fn&& fn) {
  std::optional<std::chrono::nanoseconds> best;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    const auto took = std::chrono::steady_clock::now() - start;
    if (!best || took < *best) best = took;
  }
  return best.value_or(std::chrono::nanoseconds{0});
}

}  // namespace varnik::bench
