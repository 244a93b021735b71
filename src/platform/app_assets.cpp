/*
 * Builds the addresses of the embedded front end, finds the file behind a request path and
 * composes the policy text that pages are served with.
 */
#include "platform/app_assets.hpp"

#include <string>

namespace varnik::platform {

std::string app_url(std::string_view page) {
  std::string url = std::string(kAppScheme) + "://" + std::string(kAppHost) + "/";
  url += page;
  return url;
}

// Paths are compared whole, with their leading slash.
std::optional<embedded::File> find_app_file(std::string_view path) {
  const std::string_view wanted = path.empty() || path == "/" ? "/index.html" : path;
  for (const embedded::File& file : embedded::app_files()) {
    if (file.path == wanted) return file;
  }
  return std::nullopt;
}

std::string content_security_policy(std::string_view frame_root) {
  // A source with a separator or a quote in it would change the policy's meaning.
  const bool plain =
      !frame_root.empty() && frame_root.find_first_of(" \t\r\n;,'\"") == std::string_view::npos;
  // A refused root becomes 'none' and not a missing directive, because without frame-src a browser
  // falls back to default-src and would allow frames from the app itself.
  const std::string frames = plain ? std::string(frame_root) : std::string("'none'");
  return "default-src 'self'; "
         "script-src 'self' 'wasm-unsafe-eval'; "
         "style-src 'self' 'unsafe-inline'; "
         "img-src 'self' varnik-file: data: blob: http: https:; "
         "media-src 'self' varnik-file: data: blob: http: https:; "
         "connect-src 'self' varnik-file: data: blob: http: https: ws: wss:; "
         "font-src 'self' data:; "
         "worker-src 'self' blob:; "
         "frame-src " +
         frames +
         "; "
         "object-src 'none'; "
         "base-uri 'self'";
}

}  // namespace varnik::platform
