/*
 * Decodes base64 through libsodium and accepts the text only when it was consumed to its last
 * character.
 */
#include "platform/plugins/fs_base64.hpp"

#include <sodium.h>

namespace varnik::platform {

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  const int rc = sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), " \t\r\n",
                                   &length, &end, sodium_base64_VARIANT_ORIGINAL);
  // Given an end pointer, libsodium stops quietly at the first foreign character, so without the
  // second test `QUJD!` would pass as `ABC`.
  if (rc != 0 || end != text.data() + text.size()) return fail("not valid base64");
  bytes.resize(length);
  return bytes;
}

}  // namespace varnik::platform
