/*
 * Answers an image URL with the paths of a stored full file and thumbnail, downloading only when
 * no complete pair is found. fetch_image_to_cache derives the cache name, tries find_cached_pair,
 * then passes the body from download_with_retries to store_image_bytes under the same name, which
 * is what lets a later call find the pair.
 */
#include "image_cache/fetch_image.hpp"

#include "image_cache/cache_paths.hpp"
#include "net/cache_name.hpp"

namespace varnik::image_cache {
namespace {

// Tried in this order: when pairs exist under several extensions, the earliest one here wins.
constexpr const char* kReuseExtensions[] = {"png", "jpg", "jpeg", "gif", "webp", "bmp", "avif"};

// The outcome of the download half: the body, or the failure beneath the download message.
asio::awaitable<Result<std::string>> download_with_retries(
    const MediaIo& io, const std::string& url, const std::optional<std::string>& token) {
  std::string last_failure;
  for (int attempt = 1; attempt <= DOWNLOAD_ATTEMPTS; ++attempt) {
    // Named, not a temporary inside the co_await: g++ 12 mishandles those.
    GetRequest request{url, token, std::chrono::milliseconds(DOWNLOAD_TIMEOUT)};
    Result<GetResponse> response = co_await io.get(std::move(request));
    if (response) {
      if (response->status >= 200 && response->status <= 299) {
        // A success status with a broken body ends the download at once; only failed requests and
        // statuses outside 200 to 299 lead to another attempt.
        if (response->body_error) co_return fail(*response->body_error);
        co_return std::move(response->body);
      }
      last_failure = http_status_text(response->status);
    } else {
      last_failure = response.error();
    }
    // Attempt 1 is followed by RETRY_WAITS[0], attempt 2 by RETRY_WAITS[1], and the last by no
    // wait. Raising DOWNLOAD_ATTEMPTS therefore needs a longer RETRY_WAITS, or the index runs past
    // its end.
    if (attempt < DOWNLOAD_ATTEMPTS) co_await io.wait(RETRY_WAITS[attempt - 1]);
  }
  co_return fail("download failed after " + std::to_string(DOWNLOAD_ATTEMPTS) +
                 " retries: " + last_failure);
}

}  // namespace

std::optional<ImagePaths> find_cached_pair(const std::filesystem::path& images_dir,
                                           const std::string& cache_name) {
  std::error_code ignored;
  for (const char* extension : kReuseExtensions) {
    const auto full = images_dir / "full" / (cache_name + "." + extension);
    const auto thumb = images_dir / "thumb" / (cache_name + "." + thumb_extension_for(extension));
    // Half a pair does not count, so a full file without its thumbnail leads to a new download. A
    // path that cannot be examined counts as absent, because the error_code form of exists answers
    // false.
    if (std::filesystem::exists(full, ignored) && std::filesystem::exists(thumb, ignored)) {
      return ImagePaths{path_text(full), path_text(thumb)};
    }
  }
  return std::nullopt;
}

asio::awaitable<Result<ImagePaths>> fetch_image_to_cache(const MediaIo& io,
                                                         std::filesystem::path images_dir,
                                                         std::string url,
                                                         std::optional<std::string> token) {
  const std::string name = net::cache_name_from_url(url);
  // Without a name there is nothing to look up, and the store is given no name either.
  if (!name.empty()) {
    if (auto cached = find_cached_pair(images_dir, name)) co_return *cached;
  }
  Result<std::string> body = co_await download_with_retries(io, url, token);
  if (!body) co_return fail("Failed to download image: " + url);
  ByteBuffer bytes(body->begin(), body->end());
  std::optional<std::string> store_name;
  if (!name.empty()) store_name = name;
  Result<ImagePaths> stored = co_await store_image_bytes(*io.pool, std::move(images_dir),
                                                         std::move(store_name), std::move(bytes));
  co_return stored;
}

}  // namespace varnik::image_cache
