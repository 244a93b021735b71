// The image cache's speed beside the command-line tools, on the same files in the same run:
//
//   thumbnail/<who>/<input>     the thumbnail step (decode, fit within 480 with Lanczos3,
//                               encode) of a 12-megapixel JPEG and of a 4000 x 3000 PNG;
//                               varnik's make_thumbnail on the bytes in memory beside
//                               `vipsthumbnail -s 480` and `convert -thumbnail 480x480` on the file
//   store_image_bytes/varnik/<input>
//                               the whole store: the full file (re-encoded for the JPEG, kept for
//                               the PNG), the thumbnail and both writes
//   start/<tool>/tiny           the tool on a 16 x 16 image: the cost of starting it, printed so
//                               the ratios can be read with and without it
//   evict/<who>/pairs:10000     removing 10,000 cached pairs: evict_cached_images beside
//                               `find full thumb -type f -delete`
//
// Prints time ratios at the end. The goal: the thumbnail step within 1.2x of vipsthumbnail and
// at least 3x faster than convert.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/times_reporter.hpp"
#include "image_cache/eviction.hpp"
#include "image_cache/image_work.hpp"
#include "image_cache/store_image.hpp"
#include "runtime/runtime.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace asio = varnik::asio;
using varnik::image_cache::ByteBuffer;

// Runs a program to its end; throws when it cannot start or fails.
void run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + argv[0]);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(argv[0] + " failed");
  }
}

ByteBuffer read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return ByteBuffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The inputs, made once with ImageMagick: a photo-like gradient with grain, 4000 x 3000.
class Inputs {
 public:
  Inputs() {
    std::string pattern = (fs::temp_directory_path() / "varnik-image-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    std::fprintf(stderr, "making the inputs in %s ...\n", dir_.c_str());
    run({BENCH_CONVERT,
         "-size",
         "4000x3000",
         "gradient:navy-orange",
         "(",
         "-size",
         "1000x750",
         "xc:",
         "+noise",
         "Random",
         "-blur",
         "0x2",
         "-resize",
         "4000x3000!",
         ")",
         "-compose",
         "overlay",
         "-composite",
         "-quality",
         "92",
         jpeg().string()});
    run({BENCH_CONVERT, jpeg().string(), "png24:" + png().string()});
    run({BENCH_CONVERT, "-size", "16x16", "xc:gray", tiny().string()});
    fs::create_directories(dir_ / "out");
  }
  ~Inputs() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path jpeg() const { return dir_ / "photo.jpg"; }
  fs::path png() const { return dir_ / "photo.png"; }
  fs::path tiny() const { return dir_ / "tiny.jpg"; }
  fs::path out() const { return dir_ / "out"; }
  fs::path dir() const { return dir_; }

 private:
  fs::path dir_;
};

Inputs& inputs() {
  static Inputs made;
  return made;
}

fs::path input_of(const std::string& name) {
  return name == "jpeg12mp"       ? inputs().jpeg()
         : name == "png4000x3000" ? inputs().png()
                                  : inputs().tiny();
}

void thumbnail_varnik(benchmark::State& state, const std::string& input) {
  const ByteBuffer bytes = read_file(input_of(input));
  const bool as_png = input == "png4000x3000";
  for (auto _ : state) {
    auto thumb = varnik::image_cache::make_thumbnail(bytes, as_png);
    if (!thumb) {
      state.SkipWithError(thumb.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(thumb->data());
  }
}

void thumbnail_vips(benchmark::State& state, const std::string& input) {
  const fs::path in = input_of(input);
  const std::string out =
      (inputs().out() / (in.extension() == ".png" ? "v.png" : "v.jpg[Q=85]")).string();
  for (auto _ : state) run({BENCH_VIPSTHUMBNAIL, in.string(), "-s", "480", "-o", out});
}

void thumbnail_convert(benchmark::State& state, const std::string& input) {
  const fs::path in = input_of(input);
  const fs::path out = inputs().out() / (in.extension() == ".png" ? "c.png" : "c.jpg");
  for (auto _ : state) {
    run({BENCH_CONVERT, in.string(), "-thumbnail", "480x480", "-quality", "85", out.string()});
  }
}

void store_varnik(benchmark::State& state, const std::string& input) {
  const ByteBuffer bytes = read_file(input_of(input));
  varnik::runtime::Runtime rt(2, 2);
  const fs::path images = inputs().dir() / "images";
  fs::create_directories(images / "full");
  fs::create_directories(images / "thumb");
  for (auto _ : state) {
    std::promise<varnik::Result<varnik::image_cache::ImagePaths>> done;
    auto future = done.get_future();
    asio::co_spawn(
        rt.executor(),
        [&]() -> asio::awaitable<void> {
          // No name: a fresh pair every time, so nothing is reused.
          done.set_value(co_await varnik::image_cache::store_image_bytes(rt.blocking_pool(), images,
                                                                         std::nullopt, bytes));
        },
        asio::detached);
    auto paths = future.get();
    if (!paths) {
      state.SkipWithError(paths.error().c_str());
      return;
    }
    state.PauseTiming();
    fs::remove(paths->local_path);
    fs::remove(paths->thumb_path);
    state.ResumeTiming();
  }
}

// 10,000 pairs of small files, listed as the store lists them, oldest first.
std::vector<varnik::image_cache::CachedImage> make_pairs(const fs::path& images, int count) {
  fs::create_directories(images / "full");
  fs::create_directories(images / "thumb");
  const std::string full_body(2000, 'f');
  const std::string thumb_body(500, 't');
  std::vector<varnik::image_cache::CachedImage> rows;
  for (int i = 0; i < count; ++i) {
    const std::string name = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
    const fs::path full = images / "full" / (name + ".jpg");
    const fs::path thumb = images / "thumb" / (name + ".jpg");
    std::ofstream(full, std::ios::binary) << full_body;
    std::ofstream(thumb, std::ios::binary) << thumb_body;
    rows.push_back({full.string(), thumb.string()});
  }
  return rows;
}

constexpr int kPairs = 10'000;

void evict_varnik(benchmark::State& state) {
  varnik::runtime::Runtime rt(2, 2);
  const fs::path images = inputs().dir() / "evict";
  for (auto _ : state) {
    state.PauseTiming();
    auto rows = make_pairs(images, kPairs);
    state.ResumeTiming();
    std::promise<std::size_t> done;
    auto future = done.get_future();
    asio::co_spawn(
        rt.executor(),
        [&]() -> asio::awaitable<void> {
          // A bound of 0: every listed pair goes, as when the cache is far over its bound.
          auto recorded = co_await varnik::image_cache::evict_cached_images(
              rt.blocking_pool(), images, std::move(rows), 0);
          done.set_value(recorded.size());
        },
        asio::detached);
    if (future.get() != static_cast<std::size_t>(kPairs)) {
      state.SkipWithError("not every pair was evicted");
      return;
    }
  }
}

void evict_find(benchmark::State& state) {
  const fs::path images = inputs().dir() / "evict";
  for (auto _ : state) {
    state.PauseTiming();
    make_pairs(images, kPairs);
    state.ResumeTiming();
    run({BENCH_FIND, (images / "full").string(), (images / "thumb").string(), "-type", "f",
         "-delete"});
  }
}

// varnik's time beside each tool's, with and without the tool's own start-up.
void print_ratios(const varnik::bench::TimesReporter& reporter) {
  std::printf("\nvarnik's time relative to the tool's (below 1: varnik is faster):\n");
  for (const std::string input : {"jpeg12mp", "png4000x3000"}) {
    const auto ours = reporter.time_of("thumbnail/varnik/" + input);
    for (const std::string tool : {"vipsthumbnail", "convert"}) {
      const auto theirs = reporter.time_of("thumbnail/" + tool + "/" + input);
      const auto start = reporter.time_of("start/" + tool + "/tiny");
      if (!ours || !theirs) continue;
      std::printf("  thumbnail %-14s vs %-14s %6.2fx", input.c_str(), tool.c_str(),
                  *ours / *theirs);
      if (start && *theirs > *start) {
        std::printf("   (%.2fx without the tool's start-up)", *ours / (*theirs - *start));
      }
      std::printf("\n");
    }
  }
  const auto ours = reporter.time_of("evict/varnik/pairs:10000");
  const auto theirs = reporter.time_of("evict/find_delete/pairs:10000");
  if (ours && theirs) {
    std::printf("  evict 10k pairs          vs find -delete   %6.2fx\n", *ours / *theirs);
  }
}

void register_all() {
  using benchmark::RegisterBenchmark;
  for (const std::string input : {"jpeg12mp", "png4000x3000"}) {
    RegisterBenchmark(("thumbnail/varnik/" + input).c_str(),
                      [input](benchmark::State& s) { thumbnail_varnik(s, input); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    RegisterBenchmark(("thumbnail/vipsthumbnail/" + input).c_str(),
                      [input](benchmark::State& s) { thumbnail_vips(s, input); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    RegisterBenchmark(("thumbnail/convert/" + input).c_str(),
                      [input](benchmark::State& s) { thumbnail_convert(s, input); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    RegisterBenchmark(("store_image_bytes/varnik/" + input).c_str(),
                      [input](benchmark::State& s) { store_varnik(s, input); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  RegisterBenchmark("start/vipsthumbnail/tiny",
                    [](benchmark::State& s) { thumbnail_vips(s, "tiny"); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  RegisterBenchmark("start/convert/tiny", [](benchmark::State& s) { thumbnail_convert(s, "tiny"); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  RegisterBenchmark("evict/varnik/pairs:10000", evict_varnik)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(3);
  RegisterBenchmark("evict/find_delete/pairs:10000", evict_find)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(3);
}

}  // namespace

int main(int argc, char** argv) {
  return varnik::bench::run_benchmarks(argc, argv, register_all, print_ratios);
}
