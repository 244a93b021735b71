#pragma once

// The gateway's listening socket, the connections it accepts and the connection the settings
// screen's test makes to it, all opened close-on-exec, so that no process the program starts
// (the web views' processes, a helper) holds the gateway's port or a connection. Asio opens and
// accepts without the flag, and setting it afterwards leaves a moment in which a process started on
// another thread inherits the descriptor.

#include <utility>

#include <boost/asio/ip/tcp.hpp>

#include "runtime/asio.hpp"

namespace varnik::gateway {

// Opens `acceptor` on `endpoint`: address reuse on, bound, listening, non-blocking.
boost::system::error_code listen_on(asio::ip::tcp::acceptor& acceptor,
                                    const asio::ip::tcp::endpoint& endpoint);

// Whether a connection waits in the backlog now (or the listening socket has an error for the
// accept to report). A wake-up for the acceptor may come when none waits.
bool connection_waiting(asio::ip::tcp::acceptor& acceptor);

// Accepts a connection waiting in the backlog, without blocking: the socket (on the acceptor's
// executor), or the error; asio::error::would_block when none waits.
std::pair<boost::system::error_code, asio::ip::tcp::socket> accept_waiting(
    asio::ip::tcp::acceptor& acceptor);

// Opens `socket` for `protocol`, to connect it next.
boost::system::error_code open_socket(asio::ip::tcp::socket& socket, const asio::ip::tcp& protocol);

}  // namespace varnik::gateway
