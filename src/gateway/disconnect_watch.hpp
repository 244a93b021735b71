#pragma once

// Watching an HTTP connection while its route works, to learn that the client has gone.

#include <boost/asio/ip/tcp.hpp>

#include "runtime/asio.hpp"

namespace varnik::gateway {

// Completes when the connection broke (or the wait was cancelled). A client that only closed its
// sending side (a half-close after its request) still reads the answer, and bytes that are
// already waiting (a pipelined request) mean the client is there: in both cases the watch waits
// on until it is cancelled. A wake-up that finds nothing to read (the bytes that woke it were
// read meanwhile) goes back to waiting; the watch never holds its thread.
asio::awaitable<void> watch_disconnect(asio::ip::tcp::socket& socket);

}  // namespace varnik::gateway
