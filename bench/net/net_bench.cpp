// The HTTP client, text decoding and Base64 beside the tools a user would reach for:
//
//   the cost of one small GET on loopback (an in-bench server on 127.0.0.1) beside `curl -s`
//   100 downloads at once on two worker threads: threads held while they wait, and the time
//     for all of them beside `curl -s --parallel`
//   GBK decoding in MB/s beside `iconv` (the command and iconv(3))
//   Base64 of 100 MiB beside coreutils `base64`
//
// Prints one table; exits with 1 when a result was wrong (our bytes differ from the tool's, a
// call failed, a waiting download held a thread). Runs in well under a minute.

#include <malloc.h>
#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_server.hpp"
#include "cases.hpp"
#include "report.hpp"
#include "runtime/runtime.hpp"

namespace {

namespace fs = std::filesystem;

// A private scratch folder, removed at the end.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "varnik-net-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The first write to fresh memory: the kernel's page faults, which every freshly allocated
// body or output buffer pays once. On some virtual machines this is far slower than the code
// under test, so it is measured and shown on its own.
std::chrono::nanoseconds first_touch(std::size_t bytes) {
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return std::chrono::nanoseconds{0};
  const auto start = std::chrono::steady_clock::now();
  std::memset(memory, 1, bytes);
  const auto took = std::chrono::steady_clock::now() - start;
  munmap(memory, bytes);
  return took;
}

void progress(const char* what) {
  std::fprintf(stderr, "net bench: %s\n", what);
}

}  // namespace

int main() {
  using namespace varnik;
  bench::Report report;
  Scratch scratch;
  if (scratch.path().empty()) {
    std::fprintf(stderr, "net bench: cannot make a scratch folder\n");
    return 2;
  }
  constexpr std::size_t kTouched = std::size_t{128} << 20;
  const std::chrono::nanoseconds touch = first_touch(kTouched);
  report.rows.push_back(
      {"first write to fresh 128 MiB (this machine)",
       bench::format_duration(touch) + " (" + bench::format_rate(kTouched, touch) + ")", "", ""});
  // Memory freed between rounds stays in the heap and is handed out again, so the best of the
  // rounds measures the code rather than the page faults above (the first round pays them).
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  {
    bench::BenchServer server(std::size_t{1} << 20);
    runtime::Runtime runtime(2, 1);
    progress("per-call cost");
    bench::bench_call_overhead(report, server, runtime);
    progress("100 downloads at once");
    bench::bench_concurrent_downloads(report, server, runtime);
    runtime.shutdown();
  }
  progress("GBK decoding");
  bench::bench_gbk_decoding(report, scratch.path());
  progress("Base64");
  bench::bench_base64(report, scratch.path());
  report.print();
  return report.failed ? 1 : 0;
}
