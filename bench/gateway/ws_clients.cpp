/*
 * Works in two phases that hand the sockets over. First, one coroutine per client connects,
 * upgrades and authenticates on the setup threads, counting itself in ready_ or failed_.
 * wait_ready then stops and joins those threads, deals the sockets out to epoll readers and starts
 * them. The readers split the raw bytes into frames themselves, keep latencies in per-reader lists
 * and add to received_, which wait_received resets. Events should be published only after
 * wait_ready returns true, since bytes Beast has already read are out of the readers' reach.
 */
#include "ws_clients.hpp"

#include <pthread.h>
#include <sys/epoll.h>
#include <time.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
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
// Makes each awaited operation return its error code in a tuple instead of throwing, so a failed
// step can be counted.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// Joins whole seconds and nanoseconds: 2 s and 500,000,000 ns give 2.5. A clock that can't be read
// counts as 0.
double seconds_of(clockid_t clock) {
  timespec at{};
  if (::clock_gettime(clock, &at) != 0) return 0;
  return static_cast<double>(at.tv_sec) + static_cast<double>(at.tv_nsec) / 1e9;
}

}  // namespace

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double process_cpu_seconds() {
  return seconds_of(CLOCK_PROCESS_CPUTIME_ID);
}

struct WsClients::Client {
  explicit Client(asio::any_io_executor executor) : ws(executor) {}
  websocket::stream<beast::tcp_stream> ws;
  std::string pending;  // the start of a frame not yet whole
};

// The mutex guards samples, which the reader thread fills while take_samples empties it from
// another thread.
struct WsClients::Reader {
  int epoll_fd = -1;
  std::mutex mutex;
  std::vector<std::int64_t> samples;
  std::thread thread;
};

namespace {

// Takes the client by shared pointer, so the stream outlives every suspension here. Each path ends
// by raising exactly one of the two counters, which wait_ready polls.
asio::awaitable<void> connect_client(std::shared_ptr<WsClients::Client> client, std::uint16_t port,
                                     std::string token, std::atomic<std::size_t>& ready,
                                     std::atomic<std::size_t>& failed) {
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
  // The match is on exact text, so a reply with a blank after the colon would count as a failure.
  if (write_error || read_error || reply.find(R"("success":true)") == std::string::npos) {
    ++failed;
    co_return;
  }
  ++ready;
}

// Takes the whole frames at the start of `pending` (server frames: unmasked, unfragmented) and
// records the latency of each text frame that carries a stamp; gives how many it recorded.
std::size_t take_frames(std::string& pending, std::int64_t arrived,
                        std::vector<std::int64_t>& samples) {
  // Walks the buffer by offset and erases once at the end, so many small frames in one read don't
  // each shift the remaining bytes. A frame that is still incomplete stops the walk and stays in
  // pending for the next read.
  std::size_t at = 0;
  std::size_t recorded = 0;
  for (;;) {
    const std::size_t left = pending.size() - at;
    if (left < 2) break;
    const auto* head = reinterpret_cast<const unsigned char*>(pending.data() + at);
    const unsigned opcode = head[0] & 0x0Fu;
    std::uint64_t length = head[1] & 0x7Fu;
    std::size_t head_size = 2;
    // Lengths up to 125 sit in the second byte; 126 means two more length bytes follow and 127
    // means eight, high byte first. For example, 126 then 0x01 0x00 gives 256, so the frame takes
    // 4 + 256 = 260 bytes.
    if (length == 126) {
      if (left < 4) break;
      length = (std::uint64_t{head[2]} << 8) | head[3];
      head_size = 4;
    } else if (length == 127) {
      if (left < 10) break;
      length = 0;
      for (int i = 2; i < 10; ++i) length = (length << 8) | head[i];
      head_size = 10;
    }
    if ((head[1] & 0x80u) != 0) head_size += 4;  // a mask, which a server never sends
    if (left < head_size + length) break;
    const std::string_view payload(pending.data() + at + head_size, length);
    at += head_size + length;
    // Only text frames are measured; others, such as pings, are skipped whole, because at has
    // already moved past them.
    if (opcode != 1) continue;
    const std::size_t stamp = payload.find(R"("t":)");
    if (stamp == std::string_view::npos) continue;
    std::int64_t sent = 0;
    // The 4 skips the characters of "t": and parsing stops at the first character that isn't a
    // digit.
    std::from_chars(payload.data() + stamp + 4, payload.data() + payload.size(), sent);
    samples.push_back(arrived - sent);
    ++recorded;
  }
  pending.erase(0, at);
  return recorded;
}

}  // namespace

WsClients::WsClients(std::uint16_t port, std::string token, std::size_t count, std::size_t threads)
    : threads_count_(threads) {
  for (std::size_t i = 0; i < count; ++i) {
    // A strand per client keeps its handlers from running at the same time on two setup threads.
    auto client = std::make_shared<Client>(asio::make_strand(io_));
    clients_.push_back(client);
    asio::co_spawn(client->ws.get_executor(), connect_client(client, port, token, ready_, failed_),
                   asio::detached);
  }
  // The threads start after the coroutines are queued, because run() returns at once when the
  // context has no work.
  for (std::size_t i = 0; i < threads; ++i) setup_threads_.emplace_back([this] { io_.run(); });
}

WsClients::~WsClients() {
  // The readers use the raw descriptors, so they are joined before any socket is closed.
  stopping_ = true;
  for (auto& reader : readers_) {
    if (reader->thread.joinable()) reader->thread.join();
    if (reader->epoll_fd >= 0) ::close(reader->epoll_fd);
  }
  for (auto& client : clients_) {
    asio::post(client->ws.get_executor(), [client] {
      boost::system::error_code ignored;
      beast::get_lowest_layer(client->ws).socket().close(ignored);
    });
  }
  // The closes posted above run on the setup threads, which get 200 ms for them before stop() ends
  // their loop.
  if (!setup_threads_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  io_.stop();
  for (auto& thread : setup_threads_) thread.join();
}

bool WsClients::wait_ready() {
  bool all = false;
  // Polls up to 3000 times 10 ms, about 30 seconds, and gives up at the first failed client.
  for (int i = 0; i < 3000 && failed_ == 0; ++i) {
    if (ready_ == clients_.size()) {
      all = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!all) return false;
  // Every client is idle now: the setup threads go, the readers take the sockets over.
  io_.stop();
  // Joining first ensures no setup thread still touches a socket when a reader takes it. Clearing
  // the list keeps the destructor from joining twice.
  for (auto& thread : setup_threads_) thread.join();
  setup_threads_.clear();
  for (std::size_t i = 0; i < threads_count_; ++i) {
    auto reader = std::make_unique<Reader>();
    reader->epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
    if (reader->epoll_fd < 0) return false;
    readers_.push_back(std::move(reader));
  }
  for (std::size_t i = 0; i < clients_.size(); ++i) {
    auto& socket = beast::get_lowest_layer(clients_[i]->ws).socket();
    boost::system::error_code ignored;
    // Without this, the read after one that exactly filled the chunk would block on an empty
    // socket and stall the reader's other clients.
    socket.non_blocking(true, ignored);
    epoll_event interest{};
    interest.events = EPOLLIN;
    // The event carries the index into clients_, so that list must not change once the readers
    // run. Clients are dealt round-robin: with 4 readers, reader 1 gets clients 1, 5, 9 and so on.
    // One reader per client also means pending needs no lock.
    interest.data.u64 = i;
    if (::epoll_ctl(readers_[i % readers_.size()]->epoll_fd, EPOLL_CTL_ADD, socket.native_handle(),
                    &interest) != 0) {
      return false;
    }
  }
  for (auto& reader : readers_) {
    reader->thread = std::thread([this, &reader = *reader] { read_events(reader); });
  }
  return true;
}

void WsClients::read_events(Reader& reader) {
  std::vector<epoll_event> ready(64);
  std::vector<char> chunk(64 * 1024);
  while (!stopping_) {
    // The 50 ms limit lets an idle reader notice stopping_.
    const int n = ::epoll_wait(reader.epoll_fd, ready.data(), static_cast<int>(ready.size()), 50);
    for (int k = 0; k < n; ++k) {
      Client& client = *clients_[ready[k].data.u64];
      const int fd = beast::get_lowest_layer(client.ws).socket().native_handle();
      for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got <= 0) break;  // nothing more for now, or the connection ended
        // Stamped before parsing and locking, so that work stays out of the latency; all frames
        // completed by one read share this time.
        const std::int64_t arrived = now_ns();
        client.pending.append(chunk.data(), static_cast<std::size_t>(got));
        std::size_t recorded = 0;
        {
          const std::scoped_lock lock(reader.mutex);
          recorded = take_frames(client.pending, arrived, reader.samples);
        }
        // Added after the samples are stored, so take_samples finds the latencies of the frames
        // wait_received has counted.
        received_ += recorded;
        // A short read means the socket was drained, which saves a further call; epoll is
        // level-triggered and reports later bytes again.
        if (static_cast<std::size_t>(got) < chunk.size()) break;
      }
    }
  }
}

std::size_t WsClients::wait_received(std::size_t frames) {
  for (int i = 0; i < 500 && received_ < frames; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Waits at most about 5 seconds, then returns the count and resets it in one step, so no frame
  // is lost between rounds. Late frames count towards the next call.
  return received_.exchange(0);
}

std::vector<std::int64_t> WsClients::take_samples() {
  std::vector<std::int64_t> all;
  for (auto& reader : readers_) {
    const std::scoped_lock lock(reader->mutex);
    all.insert(all.end(), reader->samples.begin(), reader->samples.end());
    reader->samples.clear();
  }
  return all;
}

double WsClients::cpu_seconds() {
  double total = 0;
  const auto add = [&](std::thread& thread) {
    clockid_t clock{};
    // Only a joinable thread has a valid handle. The setup threads' time drops out once wait_ready
    // has joined them, so compare readings taken after it.
    if (thread.joinable() && ::pthread_getcpuclockid(thread.native_handle(), &clock) == 0) {
      total += seconds_of(clock);
    }
  };
  for (auto& thread : setup_threads_) add(thread);
  for (auto& reader : readers_) add(reader->thread);
  return total;
}
