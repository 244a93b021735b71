#pragma once

// The floor of the HTTP benchmarks: the smallest Beast server that answers /health and
// /status as the gateway does (same bodies, keep-alive), one coroutine per connection, on an
// io_context with as many threads as the gateway's runtime.

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

class FloorServer {
 public:
  explicit FloorServer(std::size_t threads);
  ~FloorServer();
  FloorServer(const FloorServer&) = delete;
  FloorServer& operator=(const FloorServer&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  boost::asio::io_context io_;
  std::uint16_t port_ = 0;
  std::vector<std::thread> threads_;
};
