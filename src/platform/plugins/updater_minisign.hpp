#pragma once

// minisign public keys and signatures, and their verification with libsodium (Ed25519,
// BLAKE2b-512). A signature file has four lines: an untrusted comment, the signature
// ("Ed": over the file itself, legacy; "ED": over the file's BLAKE2b-512 hash), a trusted
// comment, and the global signature over the signature and the trusted comment.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace varnik::platform {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED"
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// Accepts the public key file's text, the same text base64-encoded (as configurations carry
// it), or the bare key line.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// Accepts the signature file's text or the same text base64-encoded.
Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// The key id as minisign prints it ("36FF8851AA020497").
std::string key_id_text(const MinisignKeyId& id);

// Checks that `signature` was made over `data` by `key`, trusted comment included.
Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       std::span<const std::uint8_t> data);

}  // namespace varnik::platform
