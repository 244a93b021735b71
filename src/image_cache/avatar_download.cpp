/*
 * Returns the path of a channel's avatar file, reusing the one on disk if it holds an image and
 * otherwise downloading it. A body is written only after the status, transfer and signature checks
 * pass.
 */
#include "image_cache/avatar_download.hpp"

#include <sys/stat.h>

#include "image_cache/avatar.hpp"
#include "image_cache/cache_paths.hpp"
#include "image_cache/file_io.hpp"

namespace varnik::image_cache {

// `io` is held by reference across the suspension, so it must outlive the coroutine; the strings
// are taken by value and live in its frame.
asio::awaitable<Result<std::string>> fetch_avatar_file(
    const MediaIo& io, std::filesystem::path avatars_dir, std::string channel_id,
    std::int32_t channel_type, std::string url, std::optional<std::string> token, bool force) {
  Result<std::string> name = avatar_file_name(channel_id, channel_type);
  if (!name) co_return name.take_error();
  const std::filesystem::path path = avatars_dir / *name;
  const std::string recorded = path_text(path);

  if (!force) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
      // An unreadable file falls through to the download.
      if (Result<ByteBuffer> existing = read_whole_file(path)) {
        if (looks_like_image(*existing)) co_return recorded;
        std::error_code ignored;
        // A failed removal does not matter, as the download goes ahead either way.
        std::filesystem::remove(path, ignored);
      }
    }
  }

  GetRequest request{std::move(url), std::move(token), std::chrono::milliseconds(AVATAR_TIMEOUT)};
  Result<GetResponse> response = co_await io.get(std::move(request));
  if (!response) co_return response.take_error();
  // Checked before the body, so an error page is reported by its status.
  if (response->status < 200 || response->status > 299) {
    co_return fail(http_status_text(response->status));
  }
  if (response->body_error) co_return fail(*response->body_error);
  const std::string& body = response->body;
  if (body.empty()) co_return fail("empty response body");
  const Bytes bytes(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
  if (!looks_like_image(bytes)) co_return fail("response body is not an image");
  if (Status written = write_file_atomic(path, bytes); !written) co_return written.take_error();
  co_return recorded;
}

}  // namespace varnik::image_cache
