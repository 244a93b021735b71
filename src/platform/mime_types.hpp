#pragma once

#include <string_view>

namespace varnik::platform {

// The MIME type for a file name by its extension; "application/octet-stream" when unknown.
std::string_view mime_type_of(std::string_view path);

}  // namespace varnik::platform
