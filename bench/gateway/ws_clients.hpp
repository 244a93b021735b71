#pragma once

// WebSocket clients of the fan-out benchmark: each opens /ws and authenticates through Beast;
// then a few reader threads take the event frames off the sockets with epoll and plain reads,
// so that the clients cost far less per frame than the gateway they measure. For every event
// frame they record the time from the publish stamp in its payload ("t", steady-clock
// nanoseconds of this process) to its arrival.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

class WsClients {
 public:
  WsClients(std::uint16_t port, std::string token, std::size_t count, std::size_t threads);
  ~WsClients();
  WsClients(const WsClients&) = delete;
  WsClients& operator=(const WsClients&) = delete;

  // Waits until every client has authenticated, then starts reading events; false when one
  // failed or it took too long.
  bool wait_ready();
  // Waits until `frames` event frames have arrived in all (or a few seconds passed).
  std::size_t wait_received(std::size_t frames);
  // Every latency recorded so far, in nanoseconds, and forgets them.
  std::vector<std::int64_t> take_samples();
  // The processor time the clients' threads have used so far, in seconds.
  double cpu_seconds();

  struct Client;
  struct Reader;

 private:
  void read_events(Reader& reader);

  std::size_t threads_count_;
  boost::asio::io_context io_;  // connecting, handshakes and authentication
  std::vector<std::shared_ptr<Client>> clients_;
  std::vector<std::unique_ptr<Reader>> readers_;
  std::atomic<std::size_t> ready_{0};
  std::atomic<std::size_t> failed_{0};
  std::atomic<std::size_t> received_{0};
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> setup_threads_;
};

// Nanoseconds on the steady clock.
std::int64_t now_ns();
// The processor time this process has used so far, in seconds.
double process_cpu_seconds();
