/*
 * Serves scripted HTTP answers from a background thread. The constructor binds a port and starts
 * the accept loop, which takes one connection at a time, reads the request head, looks the path up
 * and replies. The test's thread and the server's thread share the answers and the request log
 * under one mutex, and an atomic flag ends the loop.
 */
#include "plugins/loopback_server.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <istream>

namespace varnik::test {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// Port 0 lets the system pick a free port, which is read back before the thread starts.
LoopbackServer::LoopbackServer()
    : acceptor_(io_, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)) {
  port_ = acceptor_.local_endpoint().port();
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  // The flag must be set before the wake-up connection, or the loop could accept it and go back to
  // waiting, and join would hang.
  stopping_ = true;
  // Wakes the blocking accept with one last connection.
  boost::system::error_code ec;
  tcp::socket poke(io_);
  poke.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port_), ec);
  thread_.join();
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackServer::answer(const std::string& path, ScriptedAnswer answer) {
  const std::scoped_lock lock(mutex_);
  answers_[path] = std::move(answer);
}

std::vector<std::string> LoopbackServer::requests() const {
  const std::scoped_lock lock(mutex_);
  return requests_;
}

void LoopbackServer::serve() {
  while (!stopping_) {
    tcp::socket socket(io_);
    boost::system::error_code ec;
    acceptor_.accept(socket, ec);
    if (ec || stopping_) return;
    handle(std::move(socket));
  }
}

void LoopbackServer::handle(tcp::socket socket) {
  boost::system::error_code ec;
  net::streambuf buffer;
  net::read_until(socket, buffer, "\r\n\r\n", ec);
  if (ec) return;
  std::istream in(&buffer);
  std::string method;
  std::string path;
  in >> method >> path;
  // Used when no answer was scripted for the path.
  ScriptedAnswer answer{404, "not found", std::nullopt};
  {
    // The answer is copied under the lock, so the socket write below doesn't hold up the test's
    // thread.
    const std::scoped_lock lock(mutex_);
    requests_.push_back(path);
    if (const auto it = answers_.find(path); it != answers_.end()) answer = it->second;
  }
  std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " Scripted\r\n";
  if (answer.status != 204)
    head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  std::string body = answer.status == 204 ? std::string() : answer.body;
  // Content-Length was already computed from the whole body: with 10 bytes and cut_at 4, the head
  // announces 10 and 4 are sent.
  if (answer.cut_at && *answer.cut_at < body.size()) body.resize(*answer.cut_at);
  net::write(socket, net::buffer(head + body), ec);
  socket.shutdown(tcp::socket::shutdown_both, ec);
}

}  // namespace varnik::test
