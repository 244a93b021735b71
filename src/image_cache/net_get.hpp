#pragma once

// The media cache's GET through the program's HTTP client. The login token goes only to the
// chat service's origin: a request to another origin, or a redirect that leaves it, carries
// no token.

#include <optional>

#include "image_cache/media_io.hpp"
#include "net/url.hpp"

namespace varnik::image_cache {

HttpGet make_http_get(std::optional<net::Origin> token_origin);

}  // namespace varnik::image_cache
