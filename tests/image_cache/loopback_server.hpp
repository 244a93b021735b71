#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the download tests: answers each request with the
// next scripted response (the last one repeats) and records the request heads.

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace varnik::image_cache::test {

struct ScriptedResponse {
  int status = 200;
  std::string reason = "OK";
  std::string body;
  // Announce more body than is sent, then close: a body read that breaks.
  bool cut_body = false;
};

class LoopbackServer {
 public:
  explicit LoopbackServer(std::vector<ScriptedResponse> script);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path) const;
  std::vector<std::string> requests() const;

 private:
  void serve();
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::vector<ScriptedResponse> script_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace varnik::image_cache::test
