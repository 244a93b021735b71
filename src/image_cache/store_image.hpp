#pragma once

// Stores an image as a cached pair: the full file in the images folder's `full` and a
// thumbnail in its `thumb`, both under one cache name. An existing pair is reused as it is.

#include <filesystem>
#include <optional>
#include <string>

#include "image_cache/codec.hpp"
#include "runtime/asio.hpp"
#include "runtime/result.hpp"

namespace varnik::image_cache {

struct ImagePaths {
  std::string local_path;
  std::string thumb_path;
  bool operator==(const ImagePaths&) const = default;
};

// With no cache name a fresh UUID version 4 names the pair. Decoding and encoding run on
// `pool` one step after the other; nothing is written when either fails.
asio::awaitable<Result<ImagePaths>> store_image_bytes(asio::thread_pool& pool,
                                                      std::filesystem::path images_dir,
                                                      std::optional<std::string> cache_name,
                                                      ByteBuffer bytes);

}  // namespace varnik::image_cache
