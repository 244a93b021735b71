/*
 * Recognises image data by its leading bytes and derives a channel's avatar file name, without
 * touching the disk.
 */
#include "image_cache/avatar.hpp"

#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace varnik::image_cache {
namespace {

// The size test comes first to keep memcmp in bounds. Signatures arrive as plain literals, so one
// containing a NUL byte would be cut short there.
bool has_at(Bytes data, std::size_t offset, std::string_view signature) {
  return data.size() >= offset + signature.size() &&
         std::memcmp(data.data() + offset, signature.data(), signature.size()) == 0;
}

// 16 hexadecimal digits of the id's 64-bit FNV-1a hash: stable across runs, so a long id
// keeps naming the same file.
std::string id_hash(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return fmt::format("{:016x}", hash);
}

}  // namespace

bool looks_like_image(Bytes data) {
  // Twelve bytes is the furthest any signature below reaches: "WEBP" at offset 8.
  if (data.size() < 12) return false;
  return has_at(data, 0, "\xff\xd8\xff") || has_at(data, 0, "\x89PNG\r\n\x1a\n") ||
         has_at(data, 0, "GIF87a") || has_at(data, 0, "GIF89a") ||
         (has_at(data, 0, "RIFF") && has_at(data, 8, "WEBP")) || has_at(data, 0, "BM") ||
         has_at(data, 4, "ftyp");
}

Result<std::string> avatar_file_name(std::string_view channel_id, std::int32_t channel_type) {
  for (const char c : channel_id) {
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) {
      return fail("invalid channelId: not a plain file name");
    }
  }
  std::string id(channel_id);
  if (id.size() > kMaxAvatarIdLength) {
    const std::string hash = id_hash(channel_id);
    // 96 - 16 - 1 = 79 bytes of the id remain, fewer if the cut would split a UTF-8 character, so
    // the shortened id never exceeds 96 bytes.
    std::size_t cut = kMaxAvatarIdLength - hash.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(id[cut]) & 0xc0) == 0x80) --cut;
    id = id.substr(0, cut) + "-" + hash;
  }
  return id + "_" + std::to_string(channel_type) + ".jpg";
}

}  // namespace varnik::image_cache
