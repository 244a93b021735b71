/*
 * Serves fixed JSON answers over keep-alive HTTP with coroutines. The constructor binds a port and
 * queues accept_loop before any thread runs the io_context; accept_loop then starts one serve per
 * connection. The destructor stops the context before joining, since an accept loop still waiting
 * would keep run() from returning.
 */
#include "floor_server.hpp"

#include <memory>
#include <string>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
// Errors come back as a value beside the result instead of being thrown, so a closed connection
// ends its coroutine by a plain test.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

asio::awaitable<void> serve(tcp::socket socket) {
  beast::tcp_stream stream(std::move(socket));
  // Outlives each request: bytes read past the end of one message stay here for the next.
  beast::flat_buffer buffer;
  for (;;) {
    http::request<http::string_body> request;
    const auto [read_error, read] = co_await http::async_read(stream, buffer, request, kTuple);
    if (read_error) co_return;
    http::response<http::string_body> response{http::status::ok, request.version()};
    response.set(http::field::content_type, "application/json");
    if (request.target() == "/status") {
      response.body() =
          R"({"success":true,"data":{"authenticatedCount":0,"connectedCount":0,"enabled":true,"name":null,"uid":null}})";
    } else {
      response.body() = R"({"status":"ok"})";
    }
    response.keep_alive(request.keep_alive());
    // Sets Content-Length from the body, so it must follow the body's assignment.
    response.prepare_payload();
    const auto [write_error, written] = co_await http::async_write(stream, response, kTuple);
    if (write_error || !request.keep_alive()) co_return;
  }
}

asio::awaitable<void> accept_loop(std::shared_ptr<tcp::acceptor> acceptor) {
  for (;;) {
    auto [error, socket] = co_await acceptor->async_accept(kTuple);
    if (error) co_return;
    // A strand per connection keeps its handlers from running at once on two threads.
    asio::co_spawn(asio::make_strand(acceptor->get_executor()), serve(std::move(socket)),
                   asio::detached);
  }
}

}  // namespace

FloorServer::FloorServer(std::size_t threads) {
  auto acceptor =
      std::make_shared<tcp::acceptor>(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  // Port 0 lets the system choose; the real number is known only after the bind.
  port_ = acceptor->local_endpoint().port();
  asio::co_spawn(io_, accept_loop(acceptor), asio::detached);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
}

FloorServer::~FloorServer() {
  io_.stop();
  for (auto& thread : threads_) thread.join();
}
