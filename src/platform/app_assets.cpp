#include "platform/app_assets.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace varnik::platform {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 30> kMimeTypes = {{
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"wasm", "application/wasm"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"bmp", "image/bmp"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"ogg", "audio/ogg"},
    {"amr", "audio/amr"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
    {"m3u8", "application/vnd.apple.mpegurl"},
    {"txt", "text/plain; charset=utf-8"},
    {"xml", "application/xml"},
}};

}  // namespace

std::string app_url(std::string_view page) {
  std::string url = std::string(kAppScheme) + "://" + std::string(kAppHost) + "/";
  url += page;
  return url;
}

std::optional<embedded::File> find_app_file(std::string_view path) {
  const std::string_view wanted = path.empty() || path == "/" ? "/index.html" : path;
  for (const embedded::File& file : embedded::app_files()) {
    if (file.path == wanted) return file;
  }
  return std::nullopt;
}

std::string_view mime_type_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [known, type] : kMimeTypes) {
    if (known == extension) return type;
  }
  return "application/octet-stream";
}

std::string_view content_security_policy() {
  return "default-src 'self'; "
         "script-src 'self' 'wasm-unsafe-eval'; "
         "style-src 'self' 'unsafe-inline'; "
         "img-src 'self' varnik-file: data: blob: http: https:; "
         "media-src 'self' varnik-file: data: blob: http: https:; "
         "connect-src 'self' varnik-file: data: blob: http: https: ws: wss:; "
         "font-src 'self' data:; "
         "worker-src 'self' blob:; "
         "object-src 'none'; "
         "base-uri 'self'";
}

}  // namespace varnik::platform
