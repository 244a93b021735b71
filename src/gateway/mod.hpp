#pragma once

#include <memory>

#include "gateway/gateway_state.hpp"
#include "platform/app.hpp"

namespace varnik::gateway {

// Builds the gateway's configuration and shared state and starts its tasks on the async
// runtime without waiting for them. Called once by the set-up step on the main thread.
std::shared_ptr<GatewayState> start_gateway(platform::App& app);

// The two halves of start_gateway, for hosts that adjust the state before the tasks start.
std::shared_ptr<GatewayState> make_gateway_state(platform::App& app);
void start_gateway_tasks(const std::shared_ptr<GatewayState>& state);

}  // namespace varnik::gateway
