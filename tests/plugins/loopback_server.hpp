#pragma once

// A tiny HTTP/1.1 server on 127.0.0.1 for the updater's tests: each path answers with a
// scripted status and body; a `cut_at` answer announces the whole body but sends only its
// first bytes before closing.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace varnik::test {

struct ScriptedAnswer {
  int status = 200;
  std::string body;
  std::optional<std::size_t> cut_at;
};

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url(const std::string& path) const;
  void answer(const std::string& path, ScriptedAnswer answer);
  // The paths requested so far, in order.
  std::vector<std::string> requests() const;

 private:
  void serve();
  void handle(boost::asio::ip::tcp::socket socket);

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, ScriptedAnswer> answers_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace varnik::test
