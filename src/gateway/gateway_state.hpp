#pragma once

// The gateway's shared state, one reference-counted object registered as `gateway`.

#include <memory>

namespace varnik::gateway {

struct GatewayState {};

}  // namespace varnik::gateway
