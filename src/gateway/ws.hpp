#pragma once

// WebSocket sessions on /ws: the upgrade and one session per connection.

#include <memory>

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "gateway/gateway_state.hpp"
#include "runtime/asio.hpp"

namespace varnik::gateway {

// Answers the upgrade (the WebSocket layer refuses a bad one by itself) and runs the session.
// `place` is the connection's in the table: the session closes through it and shows the token
// there with its first accepted auth; it outlives the session.
asio::awaitable<void> handle_ws_upgrade(
    std::shared_ptr<GatewayState> state, boost::beast::tcp_stream stream,
    boost::beast::http::request<boost::beast::http::string_body> request,
    ConnectionTable::Place& place);

}  // namespace varnik::gateway
