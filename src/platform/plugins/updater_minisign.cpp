/*
 * Reads minisign keys and signatures from text and checks them with libsodium. Both parsers bring
 * their input to plain file text, split it into lines, decode the base64 fields and cut them at
 * fixed offsets into arrays. verify_minisign then needs two signatures to hold under the same key:
 * one over the data or its hash, and one over the first signature joined with the trusted comment.
 */
#include "platform/plugins/updater_minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/plugins/fs_base64.hpp"

namespace varnik::platform {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
// The trailing space belongs to the prefix, so the stored comment starts right after it.
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// The views point into the given text, which must outlive them. Blank lines inside are kept so
// that indexes match line positions, but a final newline adds no extra line: "a\r\nb\n" gives "a"
// and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool starts_with_comment(std::string_view text) {
  // substr stops at the end of a shorter text, which then simply compares unequal.
  return trim(text).substr(0, kUntrustedPrefix.size()) == kUntrustedPrefix;
}

// The file text itself, or the file text recovered from its base64 form.
Result<std::string> file_text(std::string_view text, std::string_view what) {
  if (starts_with_comment(text)) return std::string(text);
  Result<std::vector<std::uint8_t>> decoded = decode_base64(trim(text));
  if (!decoded) return fail("malformed " + std::string(what) + ": neither its text nor base64");
  std::string out(decoded->begin(), decoded->end());
  // Base64 can decode to anything, so the result must pass the same test as plain text before it
  // is split into lines.
  if (!starts_with_comment(out)) {
    return fail("malformed " + std::string(what) + ": no untrusted comment line");
  }
  return out;
}

// The array's size sets how many bytes are copied. Nothing is bounds-checked here, so callers
// compare the input's length with the exact layout first.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, const std::vector<std::uint8_t>& in,
               std::size_t offset) {
  std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(offset), N, out.begin());
}

}  // namespace

// Walks the bytes from last to first, high half of each byte before the low half: 97 04 02 AA 51
// 88 FF 36 gives "36FF8851AA020497".
std::string key_id_text(const MinisignKeyId& id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // minisign prints the id as a little-endian 64-bit number.
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    out.push_back(kHex[*it >> 4]);
    out.push_back(kHex[*it & 0xF]);
  }
  return out;
}

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  std::string key_line(trim(text));
  // A bare key line is 42 bytes in base64, which is exactly 56 characters without padding. Text of
  // another length, or text that opens with the comment, is handled as a key file, whose second
  // line holds the key.
  if (starts_with_comment(text) || key_line.size() != 56) {
    Result<std::string> file = file_text(text, "public key");
    if (!file) return file.take_error();
    const std::vector<std::string_view> lines = lines_of(*file);
    if (lines.size() < 2) return fail("malformed public key: no key line");
    key_line = std::string(trim(lines[1]));
  }
  Result<std::vector<std::uint8_t>> raw = decode_base64(key_line);
  if (!raw) return fail("malformed public key: the key line is not base64");
  // Two bytes of algorithm tag, eight of key id and 32 of key, hence the offsets 2 and 10 used
  // below.
  if (raw->size() != 2 + 8 + 32) return fail("malformed public key: wrong length");
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd') return fail("malformed public key: not an Ed25519 key");
  MinisignPublicKey key;
  copy_into(key.key_id, *raw, 2);
  copy_into(key.key, *raw, 10);
  return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view text) {
  Result<std::string> file = file_text(text, "signature");
  if (!file) return file.take_error();
  const std::vector<std::string_view> lines = lines_of(*file);
  // Lines after the fourth are ignored.
  if (lines.size() < 4) return fail("malformed signature: fewer than four lines");
  Result<std::vector<std::uint8_t>> raw = decode_base64(trim(lines[1]));
  if (!raw || raw->size() != 2 + 8 + 64) return fail("malformed signature: bad signature line");
  MinisignSignature sig;
  // Only the case of the second letter tells the two schemes apart, and it decides what
  // verify_minisign feeds to the signature check.
  if ((*raw)[0] == 'E' && (*raw)[1] == 'd') {
    sig.prehashed = false;
  } else if ((*raw)[0] == 'E' && (*raw)[1] == 'D') {
    sig.prehashed = true;
  } else {
    return fail("malformed signature: unknown signature algorithm");
  }
  copy_into(sig.key_id, *raw, 2);
  copy_into(sig.signature, *raw, 10);
  // This line is not trimmed, unlike the base64 ones: the global signature covers the comment byte
  // for byte, so losing a trailing space would make verification fail.
  if (lines[2].substr(0, kTrustedPrefix.size()) != kTrustedPrefix) {
    return fail("malformed signature: no trusted comment line");
  }
  sig.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  Result<std::vector<std::uint8_t>> global = decode_base64(trim(lines[3]));
  if (!global || global->size() != 64) return fail("malformed signature: bad global signature");
  copy_into(sig.global_signature, *global, 0);
  return sig;
}

Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       std::span<const std::uint8_t> data) {
  // sodium_init may be called repeatedly; it returns 1 when already initialised, so only a
  // negative value is a failure.
  if (sodium_init() < 0) return fail("signature check unavailable: libsodium failed to start");
  // Comparing ids first gives an error that names both keys. A matching id proves nothing by
  // itself; the checks below do that.
  if (signature.key_id != key.key_id) {
    return fail("signature made with key " + key_id_text(signature.key_id) +
                ", not with the trusted key " + key_id_text(key.key_id));
  }
  int verified = -1;
  if (signature.prehashed) {
    // The maximum output is 64 bytes, which makes this BLAKE2b-512. BLAKE2b mixes the output
    // length into its state, so a shorter setting would give a different hash, not a prefix of
    // this one.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(),
                                           key.key.data());
  } else {
    verified = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(),
                                           key.key.data());
  }
  if (verified != 0) return fail("signature does not match the file");
  // The signed message is the 64 raw signature bytes followed directly by the comment text,
  // without its prefix or line end. This ties the comment to this one signature.
  std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(),
                                  global_message.size(), key.key.data()) != 0) {
    return fail("the trusted comment's signature does not match");
  }
  return ok();
}

}  // namespace varnik::platform
