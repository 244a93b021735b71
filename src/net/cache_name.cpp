/*
 * Derives file-name stems from URLs. Both name builders cut the query, take the last path segment,
 * drop its last extension and filter the rest, then join a shortened head to a digest with '-'.
 * They differ in the text they hash and in their answer when the filter leaves nothing.
 */
#include "net/cache_name.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "net/random.hpp"

namespace varnik::net {
namespace {

bool is_stem_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// The head of `stem` that leaves room for '-' and a digest.
std::string digest_head(std::string stem) {
  // Leaves 96 - 16 - 1 = 79 characters. The min matters: resizing a shorter stem up would append
  // NUL characters.
  stem.resize(std::min(stem.size(), kMaxStemLength - kUrlDigestLength - 1));
  return stem;
}

std::string_view before_query(std::string_view url) {
  // Only '?' ends the path here; a '#' and what follows it stay in the segment.
  const std::size_t q = url.find('?');
  return q == std::string_view::npos ? url : url.substr(0, q);
}

std::string_view last_segment(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string sanitize_file_stem(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (is_stem_char(c)) out.push_back(c);
  }
  return out;
}

std::string url_digest(std::string_view text) {
  // Sixteen digits use the first 8 bytes of the hash; the assertion keeps the loop below inside
  // the array if the digest length is raised.
  static_assert(kUrlDigestLength * 4 <= crypto_generichash_BYTES_MIN * 8);
  // A static local runs the initialisation once, even with several threads calling; sodium_init
  // answers 1 when the library was already initialised, so that counts as success.
  static const bool initialised = sodium_init() >= 0;
  (void)initialised;
  std::array<unsigned char, crypto_generichash_BYTES_MIN> hash{};
  crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(text.data()),
                     text.size(), nullptr, 0);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(kUrlDigestLength);
  for (std::size_t i = 0; out.size() < kUrlDigestLength; ++i) {
    out.push_back(kHex[hash[i] >> 4]);
    out.push_back(kHex[hash[i] & 0x0F]);
  }
  return out;
}

std::string cache_name_from_url(std::string_view url) {
  const std::string_view segment = last_segment(before_query(url));
  const std::size_t dot = segment.rfind('.');
  // Only the last extension goes: "a.tar.gz" leaves "a.tar", which the filter turns into "atar".
  const std::string_view stem = dot == std::string_view::npos ? segment : segment.substr(0, dot);
  std::string name = sanitize_file_stem(stem);
  // Returned without a digest, so the caller can tell that the URL gave no name.
  if (name.empty()) return name;
  return digest_head(std::move(name)) + "-" + url_digest(url);
}

std::string video_name_from_url(std::string_view url) {
  const std::string_view path = before_query(url);
  const std::string_view segment = last_segment(path);
  const std::size_t dot = segment.rfind('.');
  // A segment with an extension names its video by the URL before the query, so that a link
  // signed again (another query) keeps finding its file; one without takes the whole URL.
  const std::string_view source = dot == std::string_view::npos ? url : path;
  const std::string_view stem = dot == std::string_view::npos ? url : segment.substr(0, dot);
  std::string name = sanitize_file_stem(stem);
  if (name.empty()) return new_uuid_v4();
  return digest_head(std::move(name)) + "-" + url_digest(source);
}

}  // namespace varnik::net
