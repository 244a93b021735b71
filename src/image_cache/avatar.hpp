#pragma once

// Avatar files: one per channel in the user's avatars folder, named after the channel, and the
// signature test that tells whether bytes hold an image.

#include <cstdint>
#include <string>
#include <string_view>

#include "image_cache/image_format.hpp"
#include "runtime/result.hpp"

namespace varnik::image_cache {

// At least 12 bytes with a JPEG, PNG, GIF, WebP, BMP or ISO base media signature.
bool looks_like_image(Bytes data);

// "<channelId>_<channelType>.jpg": one plain file name. A channel id with a slash, a
// backslash, a colon or a control character is refused; a very long one is cut and given a
// short hash of the whole id so that the name stays within the file system's limit.
Result<std::string> avatar_file_name(std::string_view channel_id, std::int32_t channel_type);

inline constexpr std::size_t kMaxAvatarIdLength = 96;

}  // namespace varnik::image_cache
