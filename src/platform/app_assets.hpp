#pragma once

// The `varnik://app/…` scheme: the embedded front end with its MIME types and the page's
// Content-Security-Policy.

#include <optional>
#include <string>
#include <string_view>

#include "platform/embedded_text.hpp"
#include "platform/mime_types.hpp"

namespace varnik::platform {

inline constexpr std::string_view kAppScheme = "varnik";
inline constexpr std::string_view kAppHost = "app";
inline constexpr std::string_view kLocalFileScheme = "varnik-file";

// The application URL of a page such as "index.html" or "index.html#/login".
std::string app_url(std::string_view page);

// The embedded file for a request path ("/" is "/index.html"); none when there is none.
std::optional<embedded::File> find_app_file(std::string_view path);

// The policy every page of the app is served with: scripts only from the app itself (plus
// WebAssembly compilation), connections to the chat service, media from the app, the
// local-file scheme, data:, blob: and the web, and frames only from under `frame_root` (the
// chat service's page folder, `service_pages_root`; no frames at all when it is empty or not
// a plain address).
std::string content_security_policy(std::string_view frame_root);

}  // namespace varnik::platform
