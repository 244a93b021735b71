#pragma once

// A connected pair of loopback TCP sockets on an io_context that the test runs itself, on its
// own thread (run) or by polling.

#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "runtime/asio.hpp"

namespace varnik::testing {

class LoopbackPair {
 public:
  LoopbackPair() : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
    client_.connect(acceptor_.local_endpoint());
    acceptor_.accept(server_);
  }
  ~LoopbackPair() {
    io_.stop();
    if (runner_.joinable()) runner_.join();
  }

  asio::io_context& io() { return io_; }
  asio::ip::tcp::socket& server() { return server_; }
  asio::ip::tcp::socket& client() { return client_; }
  void run() {
    runner_ = std::thread([this] { io_.run(); });
  }
  // A reset rather than an orderly close.
  void reset_client() {
    client_.set_option(asio::socket_base::linger(true, 0));
    client_.close();
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  asio::ip::tcp::socket server_{io_};
  asio::ip::tcp::socket client_{io_};
  std::thread runner_;
};

}  // namespace varnik::testing
