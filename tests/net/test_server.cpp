/*
 * Accepts connections on a loopback port and runs one coroutine for each, which reads a request,
 * records it, asks the script for an answer and writes that answer with the requested pauses. All
 * coroutines run on the server's single thread, so a script that blocks stalls every connection.
 * Test threads read the recorded requests and the connection count through a mutex in the shared
 * state. The script is stored before the thread starts and is called without the lock.
 */
#include "test_server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <cctype>

namespace varnik::test {
namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The cast matters because tolower is undefined for negative char values, which bytes above
    // 0x7f can be.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

// Ignores case and returns the first match when a name is repeated.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return value;
  }
  return std::nullopt;
}

Answer respond(int status, std::string body, std::vector<std::string> headers) {
  std::string raw = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
  for (const std::string& line : headers) raw += line + "\r\n";
  // The length counts bytes, not characters: "caf\xc3\xa9" gives 5. The extra headers are already
  // in place, so a caller that passes its own Content-Length would send two.
  raw += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  raw += body;
  return Answer{std::move(raw)};
}

Answer redirect(int status, std::string location) {
  return respond(status, {}, {"Location: " + location});
}

// The mutex guards requests and connections; the script is set once, before any session can run.
struct TestServer::Shared {
  Script script;
  mutable std::mutex mutex;
  std::vector<RecordedRequest> requests;
  std::size_t connections = 0;
};

namespace {

asio::awaitable<void> session(tcp::socket socket, std::shared_ptr<TestServer::Shared> shared) {
  try {
    std::string buffer;
    // The read may take in more than the head, so the buffer can already hold some or all of the
    // body. head_end counts up to and including the blank line.
    const std::size_t head_end = co_await asio::async_read_until(
        socket, asio::dynamic_buffer(buffer), "\r\n\r\n", asio::use_awaitable);
    RecordedRequest request;
    const std::string head = buffer.substr(0, head_end);
    std::size_t line_end = head.find("\r\n");
    const std::string request_line = head.substr(0, line_end);
    // For "POST /v1/users HTTP/1.1" the spaces are at 4 and 14, so the target is the 9 characters
    // from position 5.
    const std::size_t sp1 = request_line.find(' ');
    const std::size_t sp2 = request_line.find(' ', sp1 + 1);
    request.method = request_line.substr(0, sp1);
    request.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::size_t content_length = 0;
    std::size_t pos = line_end + 2;
    while (pos < head.size()) {
      const std::size_t end = head.find("\r\n", pos);
      const std::string line = head.substr(pos, end - pos);
      pos = end + 2;
      if (line.empty()) break;
      const std::size_t colon = line.find(':');
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      request.headers.emplace_back(line.substr(0, colon), value);
      // A value that is not a number makes stoul throw, which ends the session without an answer.
      if (same_name(line.substr(0, colon), "content-length")) content_length = std::stoul(value);
    }
    // Only the missing part is read: with a head of 100 bytes, a body of 20 and 108 bytes
    // buffered, 12 more are needed. Asking for more would wait on a client that has nothing left
    // to send.
    if (buffer.size() < head_end + content_length) {
      co_await asio::async_read(socket, asio::dynamic_buffer(buffer),
                                asio::transfer_exactly(head_end + content_length - buffer.size()),
                                asio::use_awaitable);
    }
    request.body = buffer.substr(head_end, content_length);
    request.raw = buffer.substr(0, head_end + content_length);

    std::size_t index = 0;
    {
      // The number is taken and the request stored under one lock, so the index matches its place
      // in the list. The lock is released before the script runs, which lets a script call
      // requests() without deadlock.
      const std::scoped_lock lock(shared->mutex);
      index = shared->requests.size();
      shared->requests.push_back(request);
    }
    const Answer answer = shared->script(request, index);
    asio::steady_timer timer(socket.get_executor());
    if (answer.delay.count() > 0) {
      timer.expires_after(answer.delay);
      co_await timer.async_wait(asio::use_awaitable);
    }
    // Without a split the whole answer goes out here and the loop below does not run; a split past
    // the end is cut to the answer's size.
    const std::size_t split = std::min(answer.split.value_or(answer.raw.size()), answer.raw.size());
    co_await asio::async_write(socket, asio::buffer(answer.raw.data(), split), asio::use_awaitable);
    // With 10 bytes, a split of 4 and a drip of 4, the writes are 4, 4 and 2 bytes, with a pause
    // before the second and the third.
    for (std::size_t at = split; at < answer.raw.size();) {
      const std::size_t piece =
          answer.drip == 0 ? answer.raw.size() - at : std::min(answer.drip, answer.raw.size() - at);
      timer.expires_after(answer.split_delay);
      co_await timer.async_wait(asio::use_awaitable);
      co_await asio::async_write(socket, asio::buffer(answer.raw.data() + at, piece),
                                 asio::use_awaitable);
      at += piece;
    }
    if (answer.hold_open) {
      timer.expires_after(std::chrono::hours(1));
      co_await timer.async_wait(asio::use_awaitable);
    }
    boost::system::error_code ignored;
    // The error code overload keeps a client that has already closed from raising an exception
    // here.
    socket.shutdown(tcp::socket::shutdown_both, ignored);
  } catch (const std::exception&) {
    // The client went away or the server stops: nothing to answer.
  }
}

asio::awaitable<void> accept_loop(tcp::acceptor& acceptor,
                                  std::shared_ptr<TestServer::Shared> shared) {
  for (;;) {
    boost::system::error_code ec;
    tcp::socket socket =
        co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    // A failed accept ends the loop, so no further connections are taken.
    if (ec) co_return;
    {
      const std::scoped_lock lock(shared->mutex);
      ++shared->connections;
    }
    // Each session is detached and holds its own reference to the shared state, so a slow answer
    // does not hold up the next accept.
    asio::co_spawn(acceptor.get_executor(), session(std::move(socket), shared), asio::detached);
  }
}

}  // namespace

TestServer::TestServer(Script script)
    : shared_(std::make_shared<Shared>()),
      acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
  shared_->script = std::move(script);
  port_ = acceptor_.local_endpoint().port();
  // The accept loop is queued before the thread starts; with no work pending, run() would return
  // at once.
  asio::co_spawn(io_, accept_loop(acceptor_, shared_), asio::detached);
  thread_ = std::thread([this] { io_.run(); });
}

// Stopping abandons pending timers and reads, including held-open connections. The join must come
// before the members go away, since the thread uses them.
TestServer::~TestServer() {
  io_.stop();
  thread_.join();
}

std::string TestServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Returns a copy, so the caller can look at it while sessions go on recording.
std::vector<RecordedRequest> TestServer::requests() const {
  const std::scoped_lock lock(shared_->mutex);
  return shared_->requests;
}

std::size_t TestServer::connections() const {
  const std::scoped_lock lock(shared_->mutex);
  return shared_->connections;
}

std::uint16_t closed_port() {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  // The acceptor closes on return, which frees the port.
  return acceptor.local_endpoint().port();
}

}  // namespace varnik::test
