#pragma once

// Watching an HTTP connection while its route works, to learn that the client has gone.

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "runtime/asio.hpp"

namespace varnik::gateway {

// Completes when the client has gone: it closed the connection (the end of its stream: a client
// of the gateway never closes only its sending side while it waits for an answer), reset it, or
// the socket failed; or when the wait is cancelled. Bytes the client sends meanwhile (a
// pipelined request) are read into `buffer`, the connection's read buffer, where its next
// request is read from: what follows them, the end of the stream or more bytes, is seen too.
// Once `buffer` is full the watch waits on until it is cancelled. The watch never holds its
// thread.
asio::awaitable<void> watch_disconnect(asio::ip::tcp::socket& socket,
                                       boost::beast::flat_buffer& buffer);

}  // namespace varnik::gateway
