#include "ws_clients.hpp"

#include <pthread.h>
#include <time.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::ip::tcp;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

}  // namespace

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace {

double seconds_of(clockid_t clock) {
  timespec at{};
  if (::clock_gettime(clock, &at) != 0) return 0;
  return static_cast<double>(at.tv_sec) + static_cast<double>(at.tv_nsec) / 1e9;
}

}  // namespace

double process_cpu_seconds() {
  return seconds_of(CLOCK_PROCESS_CPUTIME_ID);
}

struct WsClients::Client {
  explicit Client(asio::any_io_executor executor) : ws(executor) {}
  websocket::stream<beast::tcp_stream> ws;
  std::mutex mutex;
  std::vector<std::int64_t> samples;
};

namespace {

asio::awaitable<void> run_client(std::shared_ptr<WsClients::Client> client, std::uint16_t port,
                                 std::string token, std::atomic<std::size_t>& ready,
                                 std::atomic<std::size_t>& failed,
                                 std::atomic<std::size_t>& received) {
  auto& ws = client->ws;
  const tcp::endpoint at(asio::ip::make_address("127.0.0.1"), port);
  const auto [connect_error] = co_await beast::get_lowest_layer(ws).async_connect(at, kTuple);
  if (connect_error) {
    ++failed;
    co_return;
  }
  beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true));
  const auto [handshake_error] =
      co_await ws.async_handshake("127.0.0.1:" + std::to_string(port), "/ws", kTuple);
  if (handshake_error) {
    ++failed;
    co_return;
  }
  ws.text(true);
  const std::string auth = R"({"type":"auth","request_id":"a","token":")" + token + "\"}";
  const auto [write_error, written] = co_await ws.async_write(asio::buffer(auth), kTuple);
  beast::flat_buffer buffer;
  const auto [read_error, read] = co_await ws.async_read(buffer, kTuple);
  const std::string reply = beast::buffers_to_string(buffer.data());
  if (write_error || read_error || reply.find(R"("success":true)") == std::string::npos) {
    ++failed;
    co_return;
  }
  ++ready;
  for (;;) {
    buffer.clear();
    const auto [error, bytes] = co_await ws.async_read(buffer, kTuple);
    if (error) co_return;
    const std::int64_t arrived = now_ns();
    // The frame is read where it lies (one contiguous buffer), without a copy.
    const std::string_view frame(static_cast<const char*>(buffer.data().data()),
                                 buffer.data().size());
    const std::size_t stamp = frame.find(R"("t":)");
    if (stamp == std::string_view::npos) continue;
    std::int64_t sent = 0;
    std::from_chars(frame.data() + stamp + 4, frame.data() + frame.size(), sent);
    {
      const std::scoped_lock lock(client->mutex);
      client->samples.push_back(arrived - sent);
    }
    ++received;
  }
}

}  // namespace

WsClients::WsClients(std::uint16_t port, std::string token, std::size_t count,
                     std::size_t threads) {
  for (std::size_t i = 0; i < count; ++i) {
    auto client = std::make_shared<Client>(asio::make_strand(io_));
    clients_.push_back(client);
    asio::co_spawn(client->ws.get_executor(),
                   run_client(client, port, token, ready_, failed_, received_), asio::detached);
  }
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
}

WsClients::~WsClients() {
  for (auto& client : clients_) {
    asio::post(client->ws.get_executor(), [client] {
      boost::system::error_code ignored;
      beast::get_lowest_layer(client->ws).socket().close(ignored);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  io_.stop();
  for (auto& thread : threads_) thread.join();
}

bool WsClients::wait_ready() {
  for (int i = 0; i < 3000; ++i) {
    if (failed_ > 0) return false;
    if (ready_ == clients_.size()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::size_t WsClients::wait_received(std::size_t frames) {
  for (int i = 0; i < 500 && received_ < frames; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return received_.exchange(0);
}

double WsClients::cpu_seconds() {
  double total = 0;
  for (auto& thread : threads_) {
    clockid_t clock{};
    if (::pthread_getcpuclockid(thread.native_handle(), &clock) == 0) {
      total += seconds_of(clock);
    }
  }
  return total;
}

std::vector<std::int64_t> WsClients::take_samples() {
  std::vector<std::int64_t> all;
  for (auto& client : clients_) {
    const std::scoped_lock lock(client->mutex);
    all.insert(all.end(), client->samples.begin(), client->samples.end());
    client->samples.clear();
  }
  return all;
}
