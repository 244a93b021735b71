#pragma once

// One call of the HTTP client on libcurl's multi-socket interface: its own multi handle, one
// easy handle per hop of a redirect chain, the sockets wrapped as Asio descriptors and curl's
// timer as an Asio timer, all on one strand. Internal to the client.

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>

#include "net/http_client.hpp"

namespace varnik::net::detail {

using FetchHandler = asio::any_completion_handler<void(Result<HttpResponse>)>;

// Starts the exchange; `handler` is called once, through its own executor.
void start_transfer(asio::any_io_executor executor, PreparedRequest request, FetchHandler handler);

}  // namespace varnik::net::detail
