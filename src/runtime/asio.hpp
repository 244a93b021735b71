#pragma once

// The one place that includes Asio for the rest of the program (separately compiled: see
// asio_impl.cpp). Code uses `namespace asio = boost::asio` through this header.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace varnik {
namespace asio = boost::asio;
}
