#pragma once

// The benchmark's HTTP server on 127.0.0.1, on a thread of its own. One request per connection
// (every answer carries Connection: close, so every call pays for a new connection). Targets:
//   /small              the two bytes "ok"
//   /body?size=N        N bytes of a fixed pattern
//   /gated?size=N       like /body, but the head is held back until release_gate()

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

namespace varnik::bench {

class BenchServer {
 public:
  // Bodies up to `max_body` bytes can be served.
  explicit BenchServer(std::size_t max_body);
  ~BenchServer();
  BenchServer(const BenchServer&) = delete;
  BenchServer& operator=(const BenchServer&) = delete;

  // "http://127.0.0.1:<port>" followed by `target`.
  std::string url(std::string_view target) const;
  // Requests on /gated whose head is being held back right now.
  std::size_t gated_waiting() const { return gated_waiting_.load(); }
  // Lets every held /gated request (and any later one) answer.
  void release_gate();
  std::size_t requests_served() const { return served_.load(); }

 private:
  struct Session;
  void accept();

  std::string body_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer gate_;
  std::atomic<bool> gate_open_{false};
  std::atomic<std::size_t> gated_waiting_{0};
  std::atomic<std::size_t> served_{0};
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace varnik::bench
