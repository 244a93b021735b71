// The gateway's speed on loopback, each figure beside a floor measured in the same run:
//   - /health and /status through wrk, as ratios to a minimal Beast server (goals >= 0.8 and
//     >= 0.7): the median ratio of five rounds that run both servers in turn, after a warm-up;
//   - /sendMessage through wrk with a front end that answers every send at once;
//   - WebSocket fan-out: 1,000 events/s to 100 sessions and 100 events/s to 1,000 sessions,
//     publish-to-receive latency (goal: p99 under 10 ms), the median of three runs;
//   - memory per idle HTTP connection and per idle WebSocket session (resident set growth);
//   - memory under a WebSocket client that sends a million frames and reads nothing (flat);
//   - memory with the connection table full of text sends without a token whose bodies never
//     finish (bounded by the budget of such bodies, not by the table);
//   - JSON bodies of every shape within the limits beside a plain one of the same size.
// Bounded in time (about two minutes); loopback only.

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "floor_server.hpp"
#include "gateway/gateway_state.hpp"
#include "gateway/mod.hpp"
#include "gateway/queue.hpp"
#include "gateway/service.hpp"
#include "json_bodies.hpp"
#include "loopback_socket.hpp"
#include "platform/memory/memory_app.hpp"
#include "runtime/runtime.hpp"
#include "wrk_run.hpp"
#include "ws_clients.hpp"

namespace fs = std::filesystem;
using namespace varnik;
using nlohmann::json;

namespace {

constexpr const char* kToken = "bench-token-0123456789";
constexpr int kWrkSeconds = 3;
constexpr int kRounds = 5;

// The gateway on the memory backend; its front end answers every text send at once.
class BenchHost {
 public:
  BenchHost() : dir_(make_dir()), app_(platform::builtin_config(), runtime_, dir_) {
    ::setenv("VARNIK_GATEWAY_ADDR", "127.0.0.1:0", 1);
    ::unsetenv("VARNIK_GATEWAY_TOKEN");
    platform::AppParts parts;
    parts.setup = [](platform::App&) { return ok(); };
    (void)app_.start(std::move(parts));
    fs::create_directories(dir_ / "chat");
    std::ofstream(dir_ / "chat" / "gateway-settings.json")
        << json{{"enabled", true}, {"bindAddr", "127.0.0.1:0"}, {"bearerToken", kToken}}.dump();
    state_ = gateway::make_gateway_state(app_);
    gateway::GatewayState* state = state_.get();
    state_->emit = [state](std::string_view, std::string_view event, const json& payload) {
      if (event == "gateway://send-request") {
        gateway::FrontendSendResponse response;
        response.request_id = payload.value("requestId", "");
        response.success = true;
        gateway::SendMessageResult result;
        result.request_id = response.request_id;
        result.target_id = payload.value("targetId", "");
        result.message_seq = 1;
        response.answer = result;
        (void)gateway::resolve_send_request(*state, response);
      }
      return ok();
    };
    gateway::start_gateway_tasks(state_);
    for (int i = 0; i < 500 && state_->listening_port == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~BenchHost() {
    gateway::stop_gateway(*state_);
    runtime_.shutdown();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  gateway::GatewayState& state() { return *state_; }
  std::uint16_t port() const { return state_->listening_port; }

 private:
  static fs::path make_dir() {
    std::string pattern = (fs::temp_directory_path() / "varnik-gateway-bench-XXXXXX").string();
    return ::mkdtemp(pattern.data());
  }

  fs::path dir_;
  runtime::Runtime runtime_;
  platform::memory::MemoryApp app_;
  std::shared_ptr<gateway::GatewayState> state_;
};

std::string url(std::uint16_t port, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One route measured against the floor: after a warm-up of each server, rounds of one wrk run
// on each, the order swapped every round so that neither always runs on the warmer (or the
// quieter) machine. Each round's ratio pairs runs seconds apart; the median of those ratios is
// the figure.
void compare_with_floor(const char* what, const std::string& gateway_url,
                        const std::string& floor_url, const WrkOptions& options, double goal) {
  WrkOptions warm_up = options;
  warm_up.seconds = 1;
  (void)run_wrk(floor_url, warm_up);
  (void)run_wrk(gateway_url, warm_up);
  std::vector<double> ours;
  std::vector<double> floors;
  std::vector<double> ratios;
  for (int round = 0; round < kRounds; ++round) {
    std::optional<double> gateway_rate;
    std::optional<double> floor_rate;
    if (round % 2 == 0) {
      floor_rate = run_wrk(floor_url, options);
      gateway_rate = run_wrk(gateway_url, options);
    } else {
      gateway_rate = run_wrk(gateway_url, options);
      floor_rate = run_wrk(floor_url, options);
    }
    if (!gateway_rate || !floor_rate || *floor_rate <= 0) {
      fmt::print("{:<28} wrk failed\n", what);
      return;
    }
    ours.push_back(*gateway_rate);
    floors.push_back(*floor_rate);
    ratios.push_back(*gateway_rate / *floor_rate);
  }
  std::string each;
  for (const double ratio : ratios) each += fmt::format(" {:.2f}", ratio);
  const double ratio = median(ratios);
  fmt::print(
      "{:<28} gateway {:>9.0f} req/s  floor {:>9.0f} req/s  ratio {:.2f} (goal >= {:.1f}) {}\n"
      "{:<28} ratios by round:{} (median of {} rounds, {} s runs, wrk -t{} -c{})\n",
      what, median(ours), median(floors), ratio, goal, ratio >= goal ? "ok" : "BELOW GOAL", "",
      each, kRounds, options.seconds, options.threads, options.connections);
}

void http_benchmarks(BenchHost& host) {
  FloorServer floor(2);  // the runtime's worker count
  WrkOptions plain;
  plain.seconds = kWrkSeconds;
  // Both servers get the same request, bearer header included.
  WrkOptions authorised = plain;
  authorised.headers.push_back(std::string("Authorization: Bearer ") + kToken);
  compare_with_floor("GET /health", url(host.port(), "/health"), url(floor.port(), "/health"),
                     plain, 0.8);
  compare_with_floor("GET /status", url(host.port(), "/status"), url(floor.port(), "/status"),
                     authorised, 0.7);

  const fs::path script = fs::temp_directory_path() / "varnik-gateway-bench-send.lua";
  std::ofstream(script) << "wrk.method = \"POST\"\n"
                        << "wrk.body = '{\"targetType\":\"user\",\"targetId\":\"u1\",\"content\":"
                           "\"hello\"}'\n"
                        << "wrk.headers[\"Content-Type\"] = \"application/json\"\n"
                        << "wrk.headers[\"Authorization\"] = \"Bearer " << kToken << "\"\n";
  WrkOptions sends = plain;
  sends.lua_script = script.string();
  const auto sent = run_wrk(url(host.port(), "/sendMessage"), sends);
  fs::remove(script);
  if (sent) {
    fmt::print("{:<28} {:>9.0f} sends/s (one queue worker, front end answering at once)\n",
               "POST /sendMessage", *sent);
  } else {
    fmt::print("{:<28} wrk failed\n", "POST /sendMessage");
  }
}

// Publishes `rate` events a second for `seconds`, `runs` times over the same sessions; each
// run's percentiles of publish-to-receive latency, and their medians as the figures.
void fanout(BenchHost& host, std::size_t sessions, int rate, int seconds, int runs) {
  WsClients clients(host.port(), kToken, sessions, 2);
  if (!clients.wait_ready()) {
    fmt::print("fan-out {} sessions: the sessions did not all authenticate\n", sessions);
    return;
  }
  const int events = rate * seconds;
  const auto period = std::chrono::nanoseconds(1'000'000'000 / rate);
  const std::size_t expected = static_cast<std::size_t>(events) * sessions;
  std::vector<double> p50s;
  std::vector<double> p99s;
  double worst = 0;
  bool all_received = true;
  // The gateway's processor time (the process's less the clients'), publishing included.
  double gateway_cpu = 0;
  double clients_cpu = 0;
  for (int run = 0; run < runs; ++run) {
    const double clients_before = clients.cpu_seconds();
    const double cpu_before = process_cpu_seconds() - clients_before;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < events; ++i) {
      std::this_thread::sleep_until(start + i * period);
      gateway::FrontendGatewayEvent event{
          "onMessage", json{{"t", now_ns()}, {"content", "fan-out benchmark message"}}};
      (void)gateway::publish_gateway_event(host.state(), std::move(event));
    }
    const std::size_t received = clients.wait_received(expected);
    const double clients_after = clients.cpu_seconds();
    gateway_cpu += process_cpu_seconds() - clients_after - cpu_before;
    clients_cpu += clients_after - clients_before;
    all_received = all_received && received == expected;
    auto samples = clients.take_samples();
    if (samples.empty()) {
      fmt::print("fan-out {} sessions: no event arrived\n", sessions);
      return;
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
      return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * samples.size()))] /
             1e6;
    };
    p50s.push_back(at(0.5));
    p99s.push_back(at(0.99));
    worst = std::max(worst, samples.back() / 1e6);
    if (received != expected) {
      fmt::print("fan-out {} sessions: run {} received {}/{}\n", sessions, run + 1, received,
                 expected);
    }
  }
  std::string each;
  for (const double p99 : p99s) each += fmt::format(" {:.2f}", p99);
  const double p99 = median(p99s);
  fmt::print(
      "fan-out {:>4} sessions x {:>4} ev/s  p50 {:.2f} ms  p99 {:.2f} ms  max {:.2f} ms (goal p99 "
      "< 10 ms) {}\n"
      "{:<37} p99 by run:{} ms (median of {} runs of {} s); gateway CPU {:.2f} us per frame "
      "(clients {:.2f})\n",
      sessions, rate, median(p50s), p99, worst, p99 < 10.0 && all_received ? "ok" : "BELOW GOAL",
      "", each, runs, seconds, gateway_cpu * 1e6 / static_cast<double>(expected * runs),
      clients_cpu * 1e6 / static_cast<double>(expected * runs));
}

long resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

// Upgrades a plain connection to /ws; whether the gateway switched protocols.
bool upgrade_to_websocket(int fd) {
  const std::string upgrade =
      "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: "
      "websocket\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: "
      "dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
  (void)!::write(fd, upgrade.data(), upgrade.size());
  char reply[512];
  const ssize_t got = ::read(fd, reply, sizeof reply);
  return got >= 12 && std::string_view(reply, 12) == "HTTP/1.1 101";
}

// Idle connections opened with plain sockets (no client-side memory to speak of); the growth
// of this process's resident set, per connection.
void idle_memory(BenchHost& host, std::size_t count) {
  for (const bool websocket : {false, true}) {
    const long before = resident_bytes();
    std::vector<int> fds;
    for (std::size_t i = 0; i < count; ++i) {
      const int fd = open_loopback(host.port());
      if (fd < 0) break;
      if (websocket) (void)upgrade_to_websocket(fd);
      fds.push_back(fd);
    }
    for (int i = 0; i < 300 && websocket && host.state().events.receiver_count() < fds.size();
         ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long after = resident_bytes();
    fmt::print("idle {:<10} {:>5} open  {:>7.1f} KiB resident per connection\n",
               websocket ? "WebSocket" : "HTTP", fds.size(),
               fds.empty() ? 0.0 : static_cast<double>(after - before) / 1024.0 / fds.size());
    for (const int fd : fds) ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
}

// A client that sends small text frames and never reads: every frame is answered (an
// unreadable message), so once the client's socket is full the gateway must stop reading it
// rather than keep its answers. Sends up to `frames` frames until the socket has taken nothing
// for three seconds; the growth of this process's resident set meanwhile (goal: within 4 MB).
void silent_client(BenchHost& host, std::size_t frames) {
  const int fd = open_loopback(host.port());
  if (fd < 0 || !upgrade_to_websocket(fd)) {
    fmt::print("silent client: the upgrade failed\n");
    if (fd >= 0) ::close(fd);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const long before = resident_bytes();
  // A masked text frame of one byte, "x", a thousand to a write.
  constexpr std::size_t kBatch = 1000;
  const std::string frame = {'\x81', '\x81', '\x01', '\x02', '\x03', '\x04', 'x' ^ '\x01'};
  std::string batch;
  for (std::size_t i = 0; i < kBatch; ++i) batch += frame;
  // A small send buffer: the socket is writable again as soon as the gateway reads a little,
  // so a gateway that reads slowly (a loaded machine) is not taken for one that stopped.
  const int send_buffer = 32 * 1024;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::size_t sent_bytes = 0;
  const std::size_t total = frames * frame.size();
  while (sent_bytes < total) {
    const std::size_t at = sent_bytes % batch.size();
    const std::size_t want = std::min(batch.size() - at, total - sent_bytes);
    const ssize_t n = ::write(fd, batch.data() + at, want);
    if (n > 0) {
      sent_bytes += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
    pollfd writable{fd, POLLOUT, 0};
    if (::poll(&writable, 1, 3000) <= 0) break;  // the gateway has stopped reading
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long after = resident_bytes();
  const double grown = static_cast<double>(after - before) / 1024.0 / 1024.0;
  fmt::print(
      "silent client: {:>7} of {} frames taken before its socket stayed full  resident {:+.1f} "
      "MB (goal within 4 MB) {}\n",
      sent_bytes / frame.size(), frames, grown, grown <= 4.0 ? "ok" : "BELOW GOAL");
  ::close(fd);
  for (int i = 0; i < 300 && host.state().events.receiver_count() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The connection table full of text sends without a token, each announcing a 2 MiB body and
// sending all of it but the last byte, as fast as the gateway takes it. The gateway holds such
// bodies only within its budget and answers the rest 503 unread; the growth of this process's
// resident set once every connection has sent what it could (goal: within the budget and 64 MB
// for the connections themselves, where the bodies alone would be 2 MiB a connection).
void unfinished_bodies(BenchHost& host, std::size_t count) {
  constexpr std::size_t kBody = 2 * 1024 * 1024;
  const std::string head =
      "POST /sendMessage HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Content-Length: " +
      std::to_string(kBody) + "\r\n\r\n";
  const std::string body(kBody - 1, ' ');
  const long before = resident_bytes();
  struct Client {
    int fd = -1;
    std::size_t sent = 0;  // of the head and the body
    bool done = false;
  };
  std::vector<Client> clients;
  for (std::size_t i = 0; i < count; ++i) {
    const int fd = open_loopback(host.port());
    if (fd < 0) break;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    clients.push_back({fd});
  }
  const std::size_t total = head.size() + body.size();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::size_t open = clients.size();
  while (open > 0 && std::chrono::steady_clock::now() < give_up) {
    bool moved = false;
    for (Client& client : clients) {
      if (client.done) continue;
      char answer = 0;
      if (::recv(client.fd, &answer, 1, MSG_PEEK | MSG_DONTWAIT) > 0) {
        client.done = true;  // answered (503): the gateway reads no more of it
        --open;
        continue;
      }
      const bool in_head = client.sent < head.size();
      const char* from =
          in_head ? head.data() + client.sent : body.data() + client.sent - head.size();
      const std::size_t left = in_head ? head.size() - client.sent : total - client.sent;
      const ssize_t n = ::send(client.fd, from, left, MSG_NOSIGNAL);
      if (n > 0) {
        client.sent += static_cast<std::size_t>(n);
        moved = true;
      }
      // Sent all it means to, or the gateway answered and closed: this one is as far as it goes.
      if (client.sent == total || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        client.done = true;
        --open;
      }
    }
    if (!moved) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::size_t held = host.state().unproven_bytes.held();
  const long after = resident_bytes();
  const double grown = static_cast<double>(after - before) / 1024.0 / 1024.0;
  const double budget =
      static_cast<double>(host.state().connection_limits.unproven_bytes) / 1024.0 / 1024.0;
  fmt::print(
      "unfinished bodies without a token: {} connections, {:.0f} MB held of the {:.0f} MB budget "
      "(the rest answered 503)  resident {:+.1f} MB (goal within {:.0f} MB; the bodies alone "
      "would be {:.0f} MB) {}\n",
      clients.size(), static_cast<double>(held) / 1024.0 / 1024.0, budget, grown, budget + 64,
      static_cast<double>(clients.size() * kBody) / 1024.0 / 1024.0,
      grown <= budget + 64 ? "ok" : "BELOW GOAL");
  for (const Client& client : clients) ::close(client.fd);
  for (int i = 0; i < 500 && host.state().connections.size() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

// Runs every part, or only those named: idle, silent, unfinished, http, json, fanout.
// `fanout:S:R:T:N` runs one fan-out alone, S sessions at R events a second for T seconds, N runs (a
// slow rate suits a run under callgrind, whose instruction counts do not depend on the machine's
// load).
int main(int argc, char** argv) {
  const std::vector<std::string> wanted(argv + 1, argv + argc);
  const auto runs = [&](const char* part) {
    return wanted.empty() || std::find(wanted.begin(), wanted.end(), part) != wanted.end();
  };
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  BenchHost host;
  if (host.port() == 0) {
    std::cerr << "the gateway did not start\n";
    return 1;
  }
  // Idle memory first, while the heap has not yet grown for the other parts.
  if (runs("idle")) idle_memory(host, 1000);
  if (runs("silent")) silent_client(host, 1'000'000);
  // As many as the gateway keeps open (half the descriptors, at most kMaxConnections).
  if (runs("unfinished")) {
    unfinished_bodies(host, std::min<std::size_t>(gateway::kMaxConnections, files.rlim_cur / 2));
  }
  if (runs("http")) http_benchmarks(host);
  if (runs("json")) json_body_benchmarks(host.port());
  for (const auto& part : wanted) {
    unsigned sessions = 0;
    int rate = 0;
    int seconds = 0;
    int count = 0;
    if (std::sscanf(part.c_str(), "fanout:%u:%d:%d:%d", &sessions, &rate, &seconds, &count) == 4 &&
        sessions > 0 && rate > 0 && seconds > 0 && count > 0) {
      fanout(host, sessions, rate, seconds, count);
    }
  }
  if (runs("fanout")) {
    fanout(host, 10, 100, 2, 1);  // light load, for reference
    fanout(host, 100, 1000, 3, 3);
    fanout(host, 1000, 100, 3, 3);
  }
  return 0;
}
