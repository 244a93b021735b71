#pragma once

// The chat service's own web pages that a window may show inside a frame (the organisation
// join page): where they live, by the configured API base, and which addresses are theirs.

#include <optional>
#include <string>
#include <string_view>

namespace varnik::platform {

// The service's page folder for an API base: the base without its trailing "v1/", then
// "web/" ("https://chat.example/v1/" gives "https://chat.example/web/"). None for a base that
// is not an http or https address with a host (or that carries user information).
[[nodiscard]] std::optional<std::string> service_pages_root(std::string_view api_base);

// Whether `uri` is a page under the folder `root` (as `service_pages_root` gives it).
[[nodiscard]] bool is_service_page(std::string_view uri, std::string_view root) noexcept;

}  // namespace varnik::platform
