#pragma once

// Shared pieces of the media cache tests: temporary folders, images made by ImageMagick,
// running a coroutine to its end, and small readers of PNG and JPEG headers.

#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "runtime/runtime.hpp"

namespace varnik::image_cache::test {

using ByteVec = std::vector<std::uint8_t>;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs `convert <arguments> [<prefix>:]<folder>/<name>` and answers the file's bytes (the test
// fails on error).
ByteVec make_image(const std::filesystem::path& folder, const std::string& arguments,
                   const std::string& name, const std::string& prefix = "");

ByteVec read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const ByteVec& bytes);
ByteVec text_bytes(const std::string& text);

// Runs the awaitable on the runtime and waits for its value.
template <class T>
T run(runtime::Runtime& rt, asio::awaitable<T> task) {
  std::promise<T> promise;
  auto future = promise.get_future();
  auto body = [](asio::awaitable<T> inner, std::promise<T>& out) -> asio::awaitable<void> {
    try {
      out.set_value(co_await std::move(inner));
    } catch (...) {
      out.set_exception(std::current_exception());
    }
  };
  asio::co_spawn(rt.executor(), body(std::move(task), promise), asio::detached);
  return future.get();
}

struct PngInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bit_depth = 0;
  int colour_type = -1;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
};
bool is_png(const ByteVec& bytes);
PngInfo png_info(const ByteVec& bytes);

struct JpegComponent {
  int id = 0;
  int sampling = 0;  // H << 4 | V
  int table = 0;
};
struct JpegInfo {
  bool valid = false;
  bool baseline = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<JpegComponent> components;
  std::vector<std::vector<int>> tables;  // by table id, natural (row-major) order
};
JpegInfo jpeg_info(const ByteVec& bytes);

// The Annex K table (0 luminance, 1 chrominance) scaled for `quality` by the libjpeg rule.
std::vector<int> expected_quant_table(int table, int quality);

}  // namespace varnik::image_cache::test
