#include "net/cache_name.hpp"

#include <cstdint>

#include "net/random.hpp"

namespace varnik::net {
namespace {

bool is_stem_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// FNV-1a, 64 bits: stable across runs and builds, so a long name maps to the same file.
std::uint64_t stable_hash(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string_view before_query(std::string_view url) {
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

std::string bound_stem(std::string stem, std::string_view source) {
  if (stem.size() <= kMaxStemLength) return stem;
  static constexpr char kHex[] = "0123456789abcdef";
  std::uint64_t hash = stable_hash(source);
  std::string tail(16, '0');
  for (std::size_t i = 16; i-- > 0; hash >>= 4) tail[i] = kHex[hash & 0x0F];
  stem.resize(kMaxStemLength - tail.size() - 1);
  stem.push_back('-');
  stem += tail;
  return stem;
}

std::string cache_name_from_url(std::string_view url) {
  const std::string_view path = before_query(url);
  const std::string_view segment = last_segment(path);
  const std::size_t dot = segment.rfind('.');
  const std::string_view stem = dot == std::string_view::npos ? segment : segment.substr(0, dot);
  return bound_stem(sanitize_file_stem(stem), path);
}

std::string video_name_from_url(std::string_view url) {
  const std::string_view path = before_query(url);
  const std::string_view segment = last_segment(path);
  const std::size_t dot = segment.rfind('.');
  const std::string_view source = dot == std::string_view::npos ? url : path;
  const std::string_view stem = dot == std::string_view::npos ? url : segment.substr(0, dot);
  std::string name = bound_stem(sanitize_file_stem(stem), source);
  if (name.empty()) return new_uuid_v4();
  return name;
}

}  // namespace varnik::net
