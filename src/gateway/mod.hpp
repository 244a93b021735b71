#pragma once

#include <memory>

#include "gateway/gateway_state.hpp"
#include "platform/app.hpp"

namespace varnik::gateway {

// Builds the gateway's configuration and shared state and starts its tasks on the async
// runtime without waiting for them. Called once by the set-up step on the main thread. The
// gateway stops when the last copy of the returned handle is gone.
std::shared_ptr<GatewayState> start_gateway(platform::App& app);

// The two halves of start_gateway, for hosts that adjust the state before the tasks start.
std::shared_ptr<GatewayState> make_gateway_state(platform::App& app);
void start_gateway_tasks(const std::shared_ptr<GatewayState>& state);

// Ends every gateway task: the listener and every connection and session closed, the send
// queue and the event broadcast closed, every waiting round trip woken without an answer.
// Waits (a few seconds at most) for the tasks to end while the runtime still runs and the
// caller is not one of its threads. Later requests are refused; calling it again does nothing
// more.
void stop_gateway(GatewayState& state);

}  // namespace varnik::gateway
