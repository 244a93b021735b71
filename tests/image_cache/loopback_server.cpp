/*
 * Serves connections one at a time on its own thread: it reads a request head, records it and
 * writes the scripted response for that position. The number of recorded heads is the position, so
 * a connection without a full head uses up no response. The mutex guards script and heads, which
 * the test's thread shares, and is not held during socket work.
 */
#include "loopback_server.hpp"

#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

namespace varnik::image_cache::test {

namespace ip = boost::asio::ip;

LoopbackServer::LoopbackServer(std::vector<ScriptedResponse> script)
    : acceptor_(io_, ip::tcp::endpoint(ip::make_address("127.0.0.1"), 0)),
      script_(std::move(script)) {
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  {
    std::scoped_lock lock(mutex_);
    script_.clear();
  }
  // Wake the blocking accept with one last connection; an empty script ends the loop.
  boost::system::error_code ignored;
  ip::tcp::socket poke(io_);
  poke.connect(acceptor_.local_endpoint(), ignored);
  thread_.join();
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + path;
}

std::vector<std::string> LoopbackServer::requests() const {
  std::scoped_lock lock(mutex_);
  return requests_;
}

void LoopbackServer::serve() {
  for (;;) {
    ip::tcp::socket socket(io_);
    boost::system::error_code error;
    acceptor_.accept(socket, error);
    if (error) return;
    ScriptedResponse response;
    {
      std::scoped_lock lock(mutex_);
      if (script_.empty()) return;
      // With two responses, requests one, two and three get indexes 0, 1 and 1.
      const std::size_t index = std::min(requests_.size(), script_.size() - 1);
      response = script_[index];
    }
    boost::asio::streambuf head;
    boost::asio::read_until(socket, head, "\r\n\r\n", error);
    if (error) continue;
    {
      std::scoped_lock lock(mutex_);
      // Recorded before the response is written, so a client that has its answer finds its request
      // in requests().
      requests_.emplace_back(boost::asio::buffers_begin(head.data()),
                             boost::asio::buffers_end(head.data()));
    }
    const std::size_t announced = response.body.size() + (response.cut_body ? 1000 : 0);
    const std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason +
                            "\r\nContent-Length: " + std::to_string(announced) +
                            "\r\nConnection: close\r\n\r\n" + response.body;
    boost::asio::write(socket, boost::asio::buffer(out), error);
    socket.shutdown(ip::tcp::socket::shutdown_both, error);
  }
}

}  // namespace varnik::image_cache::test
