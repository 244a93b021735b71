#pragma once

#include <cstdint>
#include <string_view>

namespace varnik::image_cache {

// The standard reason phrase of an HTTP status code; empty for a code without one.
std::string_view reason_phrase(std::uint16_t status);

}  // namespace varnik::image_cache
