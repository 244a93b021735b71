#pragma once

// An HTTP server for tests on 127.0.0.1: it records the raw bytes of every request and plays
// scripted answers (raw bytes, optionally after a delay, optionally keeping the connection
// open). One request per connection; it runs on a thread of its own.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace varnik::test {

struct RecordedRequest {
  std::string raw;  // request line, headers and body exactly as received
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::optional<std::string> header(std::string_view name) const;
};

struct Answer {
  std::string raw;
  std::chrono::milliseconds delay{0};  // before anything is written
  // After the first `split` bytes, wait `split_delay` before the rest (a slow body); with
  // `drip` set, the rest goes in pieces of that many bytes, each after `split_delay`.
  std::optional<std::size_t> split;
  std::chrono::milliseconds split_delay{0};
  std::size_t drip = 0;
  bool hold_open = false;  // keep the connection open after writing, until the server stops
};

// "HTTP/1.1 <status> <reason>" with Content-Length, Connection: close, the extra header lines
// (each "Name: value") and the body.
Answer respond(int status, std::string body = {}, std::vector<std::string> headers = {});
// A redirect with this status to `location`.
Answer redirect(int status, std::string location);

class TestServer {
 public:
  // `script` gets each request and its zero-based number.
  using Script = std::function<Answer(const RecordedRequest&, std::size_t)>;
  explicit TestServer(Script script);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(std::string_view path = "/") const;
  std::vector<RecordedRequest> requests() const;
  std::size_t connections() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens (bound once, then closed).
std::uint16_t closed_port();

}  // namespace varnik::test
