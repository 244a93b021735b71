/*
 * Turns received image bytes into a full file and a thumbnail and returns both paths. The sniffed
 * format decides the extensions and whether the full file keeps the received bytes. Both contents
 * are ready in memory before the first write, and the coroutine awaits each pool step before it
 * starts the next.
 */
#include "image_cache/store_image.hpp"

#include "image_cache/blocking_step.hpp"
#include "image_cache/cache_paths.hpp"
#include "image_cache/file_io.hpp"
#include "image_cache/image_format.hpp"
#include "image_cache/image_work.hpp"
#include "net/random.hpp"

namespace varnik::image_cache {

asio::awaitable<Result<ImagePaths>> store_image_bytes(asio::thread_pool& pool,
                                                      std::filesystem::path images_dir,
                                                      std::optional<std::string> cache_name,
                                                      ByteBuffer bytes) {
  const ImageFormat format = sniff_format(bytes);
  const std::string full_extension(full_extension_for(format));
  const std::string thumb_extension = thumb_extension_for(full_extension);
  const bool thumb_as_png = thumb_extension == "png";
  const std::string name = cache_name ? *cache_name : net::new_uuid_v4();

  const std::filesystem::path full_path = images_dir / "full" / (name + "." + full_extension);
  const std::filesystem::path thumb_path = images_dir / "thumb" / (name + "." + thumb_extension);
  std::error_code ignored;
  // Both files must exist; if one is missing, both are made again. The error_code overloads do not
  // throw, so a path that cannot be checked counts as absent.
  if (std::filesystem::exists(full_path, ignored) && std::filesystem::exists(thumb_path, ignored)) {
    co_return ImagePaths{path_text(full_path), path_text(thumb_path)};
  }

  ByteBuffer full_content;
  if (is_kept_format(format)) {
    full_content = bytes;
  } else {
    // Capturing by reference holds because bytes lives in the coroutine frame, which stays
    // suspended until the step is done.
    Result<ByteBuffer> jpeg =
        co_await blocking_step(pool, [&bytes] { return reencode_as_jpeg(bytes); });
    if (!jpeg) co_return jpeg.take_error();
    full_content = std::move(jpeg).value();
  }

  Result<ByteBuffer> thumb = co_await blocking_step(
      pool, [&bytes, thumb_as_png] { return make_thumbnail(bytes, thumb_as_png); });
  if (!thumb) co_return thumb.take_error();

  Status full_written =
      co_await blocking_step(pool, [&] { return write_file_atomic(full_path, full_content); });
  if (!full_written) co_return full_written.take_error();
  // If this write fails, the full file stays behind alone; a later call with the same cache name
  // finds the pair incomplete and writes both again.
  Status thumb_written =
      co_await blocking_step(pool, [&] { return write_file_atomic(thumb_path, *thumb); });
  if (!thumb_written) co_return thumb_written.take_error();

  co_return ImagePaths{path_text(full_path), path_text(thumb_path)};
}

}  // namespace varnik::image_cache
