#pragma once

#include <string_view>

namespace varnik::platform {

// Whether a page's new-window request may go to the system browser: only web and ftp
// addresses with a host, never local files, scripts or the app's own schemes.
[[nodiscard]] bool is_external_link(std::string_view uri) noexcept;

}  // namespace varnik::platform
