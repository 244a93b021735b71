#pragma once

// The file half of an avatar download: reuses the channel's avatar file when it holds an
// image, else downloads the avatar (one attempt, 15 s for the whole request), checks that the
// answer is an image and writes it. The caller records the path in the store.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "image_cache/media_io.hpp"

namespace varnik::image_cache {

inline constexpr std::chrono::seconds AVATAR_TIMEOUT{15};

// The avatar file's path as text, or the error text the command answers.
asio::awaitable<Result<std::string>> fetch_avatar_file(
    const MediaIo& io, std::filesystem::path avatars_dir, std::string channel_id,
    std::int32_t channel_type, std::string url, std::optional<std::string> token, bool force);

}  // namespace varnik::image_cache
