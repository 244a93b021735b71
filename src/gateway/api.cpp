#include "gateway/api.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <tuple>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "gateway/disconnect_watch.hpp"
#include "gateway/http_head.hpp"
#include "gateway/http_input.hpp"
#include "gateway/listen_socket.hpp"
#include "gateway/routes.hpp"
#include "gateway/settings.hpp"
#include "gateway/step_deadline.hpp"
#include "gateway/ws.hpp"
#include "log/log.hpp"

namespace varnik::gateway {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
// How long the rest of a refused or cut body is read away before the connection closes.
constexpr auto kDrainTime = std::chrono::seconds(2);
// How long the listener waits before it accepts again, while the process is out of descriptors
// or memory or the gateway keeps as many connections open as it may.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
// The most a connection's read buffer holds: a whole request head (the parser takes at most
// 8 KiB of one) and a chunked body's framing, a chunk's size line or the trailer after the last
// chunk, which must each be whole in it to be read. A body's own bytes go on to the body as they
// come; framing that never ends fails the read once it fills the buffer.
constexpr std::size_t kReadBuffer = 16 * 1024;

void close_socket(tcp::socket& socket) {
  boost::system::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

// How many connections the gateway keeps open at once: as set, else half the process's
// descriptors (the store, the media cache, the IM link and the web views need the rest).
std::size_t most_connections(const ConnectionLimits& limits) {
  if (limits.max_connections > 0) return limits.max_connections;
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) {
    return kMaxConnections;
  }
  return std::clamp<std::size_t>(files.rlim_cur / 2, 1, kMaxConnections);
}

// Accept errors that last while the process is short of descriptors or memory: the connection
// stays in the backlog, so accepting again at once fails again at once.
bool is_exhaustion(const boost::system::error_code& error) {
  return error == boost::system::errc::too_many_files_open ||
         error == boost::system::errc::too_many_files_open_in_system ||
         error == boost::system::errc::no_buffer_space ||
         error == boost::system::errc::not_enough_memory;
}

// After an answer that left part of the body unread: closes the sending side and reads the rest
// away for a short while, so that the client reads the answer instead of a reset. What is read
// goes through a small buffer: a connection drained holds little, whoever sends to it.
asio::awaitable<void> drain_and_close(beast::tcp_stream& stream) {
  boost::system::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  std::array<char, 4 * 1024> scratch{};
  stream.expires_after(kDrainTime);
  for (;;) {
    const auto [error, n] = co_await stream.async_read_some(asio::buffer(scratch), kTuple);
    if (error) break;
  }
  close_socket(stream.socket());
}

// Writes the answer: its head, written by hand, and its body, gathered. The deadline measures a
// stall, not the whole answer: it runs `limit` from each part the socket takes, so a reader that
// keeps reading, however slowly, gets the whole answer, and one that stops is cut off `limit`
// after the last part it took.
asio::awaitable<bool> write_response(beast::tcp_stream& stream, StepDeadline& deadline,
                                     std::chrono::milliseconds limit, const HttpResponse& response,
                                     unsigned version, bool keep_alive) {
  AnswerHead head;
  head.status = response.status;
  head.reason = http::obsolete_reason(static_cast<http::status>(response.status));
  head.version = version;
  head.keep_alive = keep_alive;
  head.content_type = response.content_type;
  head.body_size = response.body.size();
  const std::string head_text = answer_head(head);
  beast::buffers_suffix<std::array<asio::const_buffer, 2>> left(
      std::array<asio::const_buffer, 2>{asio::buffer(head_text), asio::buffer(response.body)});
  while (beast::buffer_bytes(left) > 0) {
    deadline.start(limit);
    const auto [error, written] = co_await stream.async_write_some(left, kTuple);
    if (error) co_return false;
    left.consume(written);
  }
  co_return true;
}

void split_target(std::string_view target, HttpRequest& request) {
  const std::size_t question = target.find('?');
  request.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
}

asio::awaitable<void> serve_connection(std::shared_ptr<GatewayState> state, tcp::socket socket,
                                       bool loopback, ConnectionTable::Place place) {
  beast::tcp_stream stream(std::move(socket));
  // Stopping the gateway closes the connection, and so does the table when it needs the place
  // of a connection that has not shown the token; a WebSocket session takes the socket over and
  // registers its own closer.
  const auto alive = std::make_shared<char>();
  const std::shared_ptr<tcp::socket> handle(alive, &stream.socket());
  const auto executor = co_await asio::this_coro::executor;
  const auto closer = close_on(executor, handle, [](tcp::socket& open) { close_socket(open); });
  const auto ticket = state->tasks.enter(closer);
  if (!ticket) co_return;
  place.on_close(closer);
  bool shown_token = false;
  const ConnectionLimits limits = state->connection_limits;
  StepDeadline deadline(executor, handle);
  beast::flat_buffer buffer(kReadBuffer);
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(boost::none);  // each route's limit is applied below
    deadline.start(limits.request_head);
    const auto [read_error, header_bytes] =
        co_await http::async_read_header(stream, buffer, parser, kTuple);
    if (read_error) {
      if (read_error != http::error::end_of_stream && read_error != asio::error::eof &&
          read_error != asio::error::connection_reset &&
          read_error != asio::error::operation_aborted &&
          read_error != asio::error::bad_descriptor) {
        {
          HttpResponse refusal = plain_text(400, "Bad Request");
          (void)co_await write_response(stream, deadline, limits.answer_write, refusal, 11, false);
        }
      }
      co_return;
    }
    auto& header = parser.get();
    const unsigned version = header.version();
    HttpRequest request;
    request.method = std::string(header.method_string());
    split_target(header.target(), request);
    if (const auto it = header.find(http::field::authorization); it != header.end()) {
      request.authorization = std::string(it->value());
    }
    if (const auto it = header.find(http::field::content_type); it != header.end()) {
      request.content_type = std::string(it->value());
    }

    // A web page must not drive the gateway, nor reach it through a rebound host name.
    if (const auto it = header.find(http::field::origin);
        it != header.end() && !is_own_origin(it->value())) {
      {
        HttpResponse refusal = api_error(403, "拒绝来自网页的请求");
        (void)co_await write_response(stream, deadline, limits.answer_write, refusal, version,
                                      false);
      }
      co_return;
    }
    if (const auto it = header.find(http::field::host);
        loopback && it != header.end() && !is_loopback_host(it->value())) {
      {
        HttpResponse refusal = api_error(403, "拒绝非本机 Host 的请求");
        (void)co_await write_response(stream, deadline, limits.answer_write, refusal, version,
                                      false);
      }
      co_return;
    }

    const RouteMatch match = match_route(request.method, request.path);
    if (!match.route) {
      // Empty-bodied 404 or 405; the body (if any) is not read, so the connection ends.
      {
        HttpResponse refusal = HttpResponse{match.status, "", ""};
        (void)co_await write_response(stream, deadline, limits.answer_write, refusal, version,
                                      false);
      }
      co_return;
    }
    const Route& route = *match.route;
    if (!shown_token && request.authorization && shows_token(*state, request)) {
      shown_token = true;
      place.shown_token();
    }
    if (route.input == RouteInput::WebSocket) {
      deadline.clear();  // the session keeps its own deadline
      auto upgrade = handle_ws_upgrade(state, std::move(stream), parser.release(), place);
      co_await std::move(upgrade);
      co_return;
    }
    if (auto refused = check_before_body(*state, route, request)) {
      HttpResponse refusal = std::move(*refused);
      if (co_await write_response(stream, deadline, limits.answer_write, refusal, version, false)) {
        co_await drain_and_close(stream);
      }
      co_return;
    }
    // A request without a body (most of them) is whole once its head is read.
    bool body_complete = true;
    // What the body holds of the budget of connections without the token, while it is held.
    std::optional<ByteBudget::Share> held;
    if (!parser.is_done() && !shown_token && !reads_body_before_token(route)) {
      // Without the token the answer does not depend on the body: it is given from the head,
      // and the body is read away after it.
      body_complete = false;
    } else if (!parser.is_done()) {
      deadline.start(limits.request_body);
      const auto length = parser.content_length();
      if (length && *length > kBodyLimit && !reads_cut_body(route)) {
        {
          HttpResponse refusal = body_too_large();
          if (co_await write_response(stream, deadline, limits.answer_write, refusal, version,
                                      false)) {
            co_await drain_and_close(stream);
          }
        }
        co_return;
      }
      if (!shown_token) {
        // The whole body's room is taken before any of it is read; a body without a length
        // gets the limit's, taken at once, so that it never grows past its share.
        held = state->unproven_bytes.take(length.value_or(kBodyLimit), limits.unproven_bytes);
        if (!held) {
          {
            HttpResponse refusal = too_much_held();
            if (co_await write_response(stream, deadline, limits.answer_write, refusal, version,
                                        false)) {
              co_await drain_and_close(stream);
            }
          }
          co_return;
        }
        if (!length) parser.get().body().reserve(kBodyLimit);
      }
      if (beast::iequals(header[http::field::expect], "100-continue")) {
        http::response<http::empty_body> go_on{http::status::continue_, version};
        const auto [error, written] = co_await http::async_write(stream, go_on, kTuple);
        if (error) co_return;
      }
      // With the token the deadline measures a stall, as an answer's does: a client that keeps
      // sending, however slowly, has its body read whole. Without it the deadline is the whole
      // body's, which bounds how long such a body is held.
      const auto took_part = [&] {
        if (shown_token) deadline.start(limits.request_body);
      };
      if (reads_cut_body(route)) {
        // Read until the body ends or passes the limit; the route gets at most the limit.
        while (!parser.is_done() && parser.get().body().size() <= kBodyLimit) {
          const auto [error, n] = co_await http::async_read_some(stream, buffer, parser, kTuple);
          if (error) co_return;
          took_part();
        }
        body_complete = parser.is_done() && parser.get().body().size() <= kBodyLimit;
      } else {
        parser.body_limit(kBodyLimit);
        boost::system::error_code body_error;
        while (!body_error && !parser.is_done()) {
          const auto [error, n] = co_await http::async_read_some(stream, buffer, parser, kTuple);
          body_error = error;
          took_part();
        }
        if (body_error == http::error::body_limit) {
          {
            HttpResponse refusal = body_too_large();
            if (co_await write_response(stream, deadline, limits.answer_write, refusal, version,
                                        false)) {
              co_await drain_and_close(stream);
            }
          }
          co_return;
        }
        if (body_error) co_return;
      }
      request.body = std::move(parser.get().body());
      if (!body_complete) request.body.resize(kBodyLimit);
    }
    const bool keep_alive = body_complete && parser.get().keep_alive();

    // The route's work; work that waits is abandoned when the client goes away meanwhile.
    deadline.clear();
    HttpResponse response;
    if (answers_at_once(route)) {
      response = answer_at_once(*state, route, request);
    } else {
      auto work = handle_route(state, route, std::move(request));
      auto watch = watch_disconnect(stream.socket(), buffer);
      auto outcome = co_await (std::move(work) || std::move(watch));
      if (outcome.index() == 1) co_return;
      response = std::get<0>(std::move(outcome));
    }
    if (!co_await write_response(stream, deadline, limits.answer_write, response, version,
                                 keep_alive))
      co_return;
    if (!body_complete) {
      co_await drain_and_close(stream);
      co_return;
    }
    if (!keep_alive) {
      boost::system::error_code ignored;
      stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
      co_return;
    }
  }
}

void log_connection_end(std::exception_ptr error) {
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    log::error(log::kGateway, "连接处理异常结束", {{"error", e.what()}});
  } catch (...) {
    log::error(log::kGateway, "连接处理异常结束");
  }
}

}  // namespace

asio::awaitable<void> run_gateway_server(std::shared_ptr<GatewayState> state) {
  const Endpoint addr = state->bind_addr();
  const auto executor = co_await asio::this_coro::executor;
  const auto acceptor_handle = std::make_shared<tcp::acceptor>(executor);
  tcp::acceptor& acceptor = *acceptor_handle;
  const auto ticket =
      state->tasks.enter(close_on(executor, acceptor_handle, [](tcp::acceptor& open) {
        boost::system::error_code ignored;
        open.close(ignored);
      }));
  if (!ticket) co_return;
  if (const boost::system::error_code error = listen_on(acceptor, addr)) {
    log::error(log::kGateway, "本地网关启动失败: " + error.message());
    co_return;
  }
  state->listening_port = acceptor.local_endpoint().port();
  log::info(log::kGateway, "本地网关已启动: http://" + format_socket_addr(state->bind_addr()));
  const bool loopback = addr.address().is_loopback();
  const std::size_t most = most_connections(state->connection_limits);
  asio::steady_timer pause(executor);
  // Accepting waits a little, for descriptors or for a connection to end; said once each time.
  bool paused = false;
  const auto wait_to_accept = [&](const log::Detail& why) {
    if (!paused) log::error(log::kGateway, "本地网关暂停接受连接", {why});
    paused = true;
    pause.expires_after(kAcceptPause);
    return pause.async_wait(kTuple);
  };
  // The place taken for the next connection, kept while none could be accepted after all.
  std::optional<ConnectionTable::Place> place;
  for (;;) {
    // Accepted by hand once one waits, so that the socket is close-on-exec from the start.
    const auto [wait_error] = co_await acceptor.async_wait(tcp::acceptor::wait_read, kTuple);
    boost::system::error_code accept_error = wait_error;
    tcp::socket socket(executor);
    if (!accept_error) {
      if (!place) {
        // Taking a place may close a connection to make room: only for one that waits.
        if (!connection_waiting(acceptor)) continue;
        if (auto taken = state->connections.take(most)) place.emplace(std::move(*taken));
      }
      if (!place) {
        // Every open connection has shown the token: the next waits in the backlog.
        const log::Detail why{"connections", std::to_string(most)};
        (void)co_await wait_to_accept(why);
        if (state->tasks.stopping()) co_return;
        continue;
      }
      std::tie(accept_error, socket) = accept_waiting(acceptor);
      if (accept_error == asio::error::would_block) continue;  // taken back before the accept
    }
    if (accept_error) {
      if (state->tasks.stopping()) co_return;
      if (accept_error == asio::error::operation_aborted ||
          accept_error == asio::error::bad_descriptor) {
        log::error(log::kGateway, "本地网关启动失败: " + accept_error.message());
        co_return;
      }
      if (is_exhaustion(accept_error)) {
        const log::Detail why{"error", accept_error.message()};
        (void)co_await wait_to_accept(why);
        if (state->tasks.stopping()) co_return;
      }
      continue;  // a connection that failed while being accepted
    }
    if (paused) {
      paused = false;
      log::info(log::kGateway, "本地网关恢复接受连接");
    }
    place->accepted();
    // Each connection on its own strand: its session's helpers then never run at once.
    asio::co_spawn(state->make_strand(),
                   serve_connection(state, std::move(socket), loopback, std::move(*place)),
                   log_connection_end);
    place.reset();
  }
}

}  // namespace varnik::gateway
