#include "gateway/listen_socket.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace varnik::gateway {
namespace {

using asio::ip::tcp;

boost::system::error_code last_error() {
  const int code = errno;
  if (code == EAGAIN || code == EWOULDBLOCK) return asio::error::would_block;
  return {code, asio::error::get_system_category()};
}

}  // namespace

boost::system::error_code listen_on(tcp::acceptor& acceptor, const tcp::endpoint& endpoint) {
  const tcp protocol = endpoint.protocol();
  const int fd = ::socket(protocol.family(), SOCK_STREAM | SOCK_CLOEXEC, protocol.protocol());
  if (fd < 0) return last_error();
  boost::system::error_code error;
  acceptor.assign(protocol, fd, error);
  if (error) {
    ::close(fd);
    return error;
  }
  acceptor.set_option(asio::socket_base::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (!error) acceptor.non_blocking(true, error);
  return error;
}

bool connection_waiting(tcp::acceptor& acceptor) {
  pollfd listening{.fd = acceptor.native_handle(), .events = POLLIN, .revents = 0};
  // Not known (interrupted, say): the accept finds out.
  if (::poll(&listening, 1, 0) < 0) return true;
  return listening.revents != 0;
}

std::pair<boost::system::error_code, tcp::socket> accept_waiting(tcp::acceptor& acceptor) {
  tcp::socket socket(acceptor.get_executor());
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  const int fd =
      ::accept4(acceptor.native_handle(), reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
  if (fd < 0) return {last_error(), std::move(socket)};
  boost::system::error_code error;
  socket.assign(peer.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), fd, error);
  if (error) ::close(fd);
  return {error, std::move(socket)};
}

boost::system::error_code open_socket(tcp::socket& socket, const tcp& protocol) {
  const int fd = ::socket(protocol.family(), SOCK_STREAM | SOCK_CLOEXEC, protocol.protocol());
  if (fd < 0) return last_error();
  boost::system::error_code error;
  socket.assign(protocol, fd, error);
  if (error) ::close(fd);
  return error;
}

}  // namespace varnik::gateway
