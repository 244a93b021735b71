#pragma once

// Watching an HTTP connection while its route works, to learn that the client has gone.

#include <boost/asio/ip/tcp.hpp>

#include "runtime/asio.hpp"

namespace varnik::gateway {

// Completes when the client has gone: it closed the connection (the end of its stream: a client
// of the gateway never closes only its sending side while it waits for an answer), reset it, or
// the socket failed; or when the wait is cancelled. Bytes already waiting (a pipelined request)
// mean the client is there: the watch then waits on until it is cancelled (a client that closes
// after them is learnt of when the connection reads them). A wake-up that finds nothing to read
// (the bytes that woke it were read meanwhile) goes back to waiting; the watch never holds its
// thread.
asio::awaitable<void> watch_disconnect(asio::ip::tcp::socket& socket);

}  // namespace varnik::gateway
