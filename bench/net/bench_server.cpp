/*
 * A small HTTP server on loopback that runs in its own thread. Each accepted connection becomes a
 * coroutine that answers one request with a prefix of a body prepared in advance. Requests for
 * /gated wait on a timer until release_gate cancels it. Session code, the gate's opening and the
 * acceptor's closing all run on the one io_ thread, so other threads post their work there.
 */
#include "bench_server.hpp"

#include <algorithm>
#include <array>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <charconv>
#include <optional>

namespace varnik::bench {
namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

struct Target {
  std::string path;
  std::size_t size = 0;
};

// "GET /body?size=123 HTTP/1.1" → {"/body", 123}.
Target parse_request_line(std::string_view head) {
  Target target;
  const std::size_t first = head.find(' ');
  if (first == std::string_view::npos) return target;
  const std::size_t second = head.find(' ', first + 1);
  // Without a second blank the count is huge and substr cuts it to the rest of the head.
  std::string_view uri = head.substr(first + 1, second - first - 1);
  const std::size_t query = uri.find('?');
  target.path = std::string(uri.substr(0, query));
  if (query != std::string_view::npos) {
    std::string_view rest = uri.substr(query + 1);
    constexpr std::string_view kSize = "size=";
    // The size is read only as the first parameter: /body?size=10&x=1 gives 10, while
    // /body?x=1&size=10 leaves 0.
    if (rest.starts_with(kSize)) {
      rest.remove_prefix(kSize.size());
      std::from_chars(rest.data(), rest.data() + rest.size(), target.size);
    }
  }
  return target;
}

std::string head_for(int status, std::size_t length) {
  return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") +
         "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(length) +
         "\r\nConnection: close\r\n\r\n";
}

}  // namespace

struct BenchServer::Session {
  static asio::awaitable<void> run(BenchServer& server, tcp::socket socket) {
    boost::system::error_code ec;
    std::string request;
    co_await asio::async_read_until(socket, asio::dynamic_buffer(request), "\r\n\r\n",
                                    asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    Target target = parse_request_line(request);
    std::string_view body;
    int status = 200;
    if (target.path == "/small") {
      body = "ok";
    } else if (target.path == "/body" || target.path == "/gated") {
      // A view into body_, so nothing is copied; a size beyond max_body is cut to it.
      body = std::string_view(server.body_).substr(0, std::min(target.size, server.body_.size()));
    } else {
      status = 404;
    }
    // release_gate's handler runs on this same thread, so the gate can't open between the check
    // and the start of the wait.
    if (target.path == "/gated" && !server.gate_open_.load()) {
      ++server.gated_waiting_;
      // The cancelled wait sets ec, which the write below overwrites.
      co_await server.gate_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      --server.gated_waiting_;
    }
    const std::string head = head_for(status, body.size());
    // Head and body go out as one gathered write; head must live until it completes.
    const std::array<asio::const_buffer, 2> buffers{asio::buffer(head), asio::buffer(body)};
    co_await asio::async_write(socket, buffers, asio::redirect_error(asio::use_awaitable, ec));
    // Counts finished attempts, including those whose write failed.
    ++server.served_;
    socket.shutdown(tcp::socket::shutdown_send, ec);
    // Wait for the client to close first, so the server never holds TIME_WAIT sockets.
    char sink[64];
    // Whatever arrives is discarded until the read reports end of stream or an error.
    while (!ec) {
      co_await socket.async_read_some(asio::buffer(sink),
                                      asio::redirect_error(asio::use_awaitable, ec));
    }
  }
};

BenchServer::BenchServer(std::size_t max_body)
    : io_(1), acceptor_(io_), gate_(io_, asio::steady_timer::time_point::max()) {
  body_.resize(max_body);
  for (std::size_t i = 0; i < body_.size(); ++i) body_[i] = static_cast<char>('a' + i % 26);
  // Port 0 lets the system pick a free port, which is read back below for url().
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(tcp::acceptor::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen(asio::socket_base::max_listen_connections);
  port_ = acceptor_.local_endpoint().port();
  // The first accept is queued before the thread starts, otherwise run() would find no work and
  // return.
  accept();
  thread_ = std::thread([this] { io_.run(); });
}

BenchServer::~BenchServer() {
  asio::post(io_, [this] {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    // Ends run() even while sessions are still waiting at the gate, so the join below can finish.
    io_.stop();
  });
  thread_.join();
}

std::string BenchServer::url(std::string_view target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

void BenchServer::release_gate() {
  asio::post(io_, [this] {
    // The flag is set before the cancel: waiting sessions wake, and later requests skip the wait.
    gate_open_.store(true);
    gate_.cancel();
  });
}

void BenchServer::accept() {
  acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
    // An error, such as the closing of the acceptor, ends the chain; otherwise each accept queues
    // the next.
    if (ec) return;
    asio::co_spawn(io_, Session::run(*this, std::move(socket)), asio::detached);
    accept();
  });
}

}  // namespace varnik::bench
