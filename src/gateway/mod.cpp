#include "gateway/mod.hpp"

namespace varnik::gateway {

std::shared_ptr<GatewayState> start_gateway(platform::App& /*app*/) {
  return std::make_shared<GatewayState>();
}

}  // namespace varnik::gateway
