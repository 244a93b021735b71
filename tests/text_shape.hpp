#pragma once

// The shape of a generated name (a UUID, a multipart boundary), checked character by character.

#include <cstddef>
#include <string_view>

namespace varnik::text_shape {

// Whether `text` has the shape `shape`: each 'x' of it stands for one lowercase hexadecimal
// digit, every other character for itself.
inline bool matches(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (shape[i] != 'x') {
      if (c != shape[i]) return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

// A version-4 UUID in lowercase: 8-4-4-4-12 digits, version 4, variant 8, 9, a or b.
inline bool is_uuid_v4(std::string_view text) {
  return matches(text, "xxxxxxxx-xxxx-4xxx-xxxx-xxxxxxxxxxxx") &&
         std::string_view("89ab").find(text[19]) != std::string_view::npos;
}

}  // namespace varnik::text_shape
