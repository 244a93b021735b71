#pragma once

// The gateway's HTTP server: the listener bound once at start, the twelve routes and their
// order of checks, and the WebSocket upgrade on /ws.

#include <memory>

#include "gateway/gateway_state.hpp"
#include "runtime/asio.hpp"

namespace varnik::gateway {

// Binds `bind_addr` and serves until the program ends; a failed bind ends only this task.
asio::awaitable<void> run_gateway_server(std::shared_ptr<GatewayState> state);

}  // namespace varnik::gateway
