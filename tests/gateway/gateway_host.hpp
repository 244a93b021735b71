#pragma once

// A test host: the gateway on the memory backend, with the real command table and a scripted
// fake front end that sees every event emitted to the windows and answers through the
// dispatcher, as the main window's page would.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "gateway/gateway_state.hpp"
#include "gateway/mod.hpp"
#include "main/command_list.hpp"
#include "platform/command_table.hpp"
#include "platform/memory/memory_app.hpp"

namespace varnik::testing {

namespace fs = std::filesystem;
using nlohmann::json;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "varnik-gateway-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct Emitted {
  std::string label;
  std::string event;
  json payload;
};

inline constexpr const char* kToken = "test-token-0123456789";

struct HostOptions {
  bool write_settings = true;
  bool enabled = true;
  std::string token = kToken;
  gateway::ConnectionLimits limits;
};

class GatewayHost {
 public:
  // How the fake front end answers one request event: a list of (command, args, delay).
  struct Answer {
    std::string command;
    json args;
    std::chrono::milliseconds delay{0};
  };
  using Responder = std::function<std::vector<Answer>(const Emitted&)>;

  explicit GatewayHost(HostOptions options = {})
      : runtime_(4, 2), app_(platform::builtin_config(), runtime_, dir_.path()) {
    ::setenv("VARNIK_GATEWAY_ADDR", "127.0.0.1:0", 1);
    ::unsetenv("VARNIK_GATEWAY_TOKEN");
    commands::add_gateway_commands(table_);
    platform::AppParts parts;
    parts.invoke_handler = [this](platform::App& app, platform::Invocation invocation) {
      return table_.dispatch(app, std::move(invocation));
    };
    parts.setup = [](platform::App&) { return ok(); };
    (void)app_.start(std::move(parts));
    auto data = app_.app_data_dir();
    chat_dir_ = *data / "chat";
    fs::create_directories(chat_dir_);
    if (options.write_settings) {
      std::ofstream(chat_dir_ / "gateway-settings.json") << json{
          {"enabled", options.enabled},
          {"bindAddr", "127.0.0.1:0"},
          {"bearerToken", options.token}}.dump();
    }
    state_ = gateway::make_gateway_state(app_);
    state_->emit = [this](std::string_view label, std::string_view event, const json& payload) {
      return on_emit(label, event, payload);
    };
    app_.states().manage(platform::kGatewayKey, state_);
    state_->connection_limits = options.limits;
    gateway::start_gateway_tasks(state_);
    // The gateway listens, enabled or not, soon after its start; a loaded machine may take
    // seconds, and the cases would otherwise meet port 0.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (state_->listening_port == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  ~GatewayHost() {
    release();
    for (auto& worker : workers_) worker.join();
    gateway::stop_gateway(*state_);
    runtime_.shutdown();
  }

  gateway::GatewayState& state() { return *state_; }
  platform::memory::MemoryApp& app() { return app_; }
  const fs::path& chat_dir() const { return chat_dir_; }
  unsigned port() const { return state_->listening_port; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port()) + path;
  }

  void respond(Responder responder) {
    const std::scoped_lock lock(mutex_);
    responder_ = std::move(responder);
  }
  // While held, every emit blocks until release().
  void hold() {
    const std::scoped_lock lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      const std::scoped_lock lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }
  void fail_emits(std::optional<std::string> error) {
    const std::scoped_lock lock(mutex_);
    emit_error_ = std::move(error);
  }

  std::vector<Emitted> emitted() const {
    const std::scoped_lock lock(mutex_);
    return emitted_;
  }
  // Waits until at least `count` events were emitted (or `timeout` passed).
  bool wait_emitted(std::size_t count,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return emitted_.size() >= count; });
  }
  // Calls a command as the main window's page would.
  platform::memory::PageAnswer invoke(const std::string& command, json args = json::object()) {
    auto answer = app_.page_invoke_wait("main", command, std::move(args));
    return answer.value_or(platform::memory::PageAnswer{false, "no answer"});
  }

 private:
  Status on_emit(std::string_view label, std::string_view event, const json& payload) {
    Emitted emitted{std::string(label), std::string(event), payload};
    Responder responder;
    {
      std::unique_lock lock(mutex_);
      if (emit_error_) return fail(*emit_error_);
      emitted_.push_back(emitted);
      changed_.notify_all();
      changed_.wait(lock, [&] { return !held_; });
      responder = responder_;
    }
    if (responder) {
      auto answers = responder(emitted);
      if (!answers.empty()) {
        const std::scoped_lock lock(mutex_);
        workers_.emplace_back([this, answers = std::move(answers)] {
          for (const auto& answer : answers) {
            std::this_thread::sleep_for(answer.delay);
            auto got = invoke(answer.command, answer.args);
            const std::scoped_lock inner(mutex_);
            resolve_answers_.push_back(got);
            changed_.notify_all();
          }
        });
      }
    }
    return ok();
  }

 public:
  // Waits until the fake front end has given `count` answers.
  bool wait_resolve_answers(std::size_t count,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return resolve_answers_.size() >= count; });
  }
  std::vector<platform::memory::PageAnswer> resolve_answers() const {
    const std::scoped_lock lock(mutex_);
    return resolve_answers_;
  }

 private:
  TempDir dir_;
  runtime::Runtime runtime_;
  platform::memory::MemoryApp app_;
  platform::CommandTable table_;
  fs::path chat_dir_;
  std::shared_ptr<gateway::GatewayState> state_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Emitted> emitted_;
  std::vector<platform::memory::PageAnswer> resolve_answers_;
  Responder responder_;
  bool held_ = false;
  std::optional<std::string> emit_error_;
  std::vector<std::thread> workers_;
};

struct CurlResult {
  int status = 0;
  std::string body;
};

// Runs curl with `args` (already shell-quoted) and gives the status and the body.
inline CurlResult curl(const std::string& args) {
  const std::string command = "curl -s -S --max-time 30 -o - -w '\\n%{http_code}' " + args;
  CurlResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::string out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  const std::size_t newline = out.rfind('\n');
  if (newline == std::string::npos) return result;
  result.status = std::atoi(out.c_str() + newline + 1);
  result.body = out.substr(0, newline);
  return result;
}

inline std::string quote(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

// A plain TCP connection to the gateway, for what curl and the WebSocket client cannot do: a
// half-close or a reset, or a peer that never answers a close frame. Reads give up after `wait`.
class RawConnection {
 public:
  explicit RawConnection(unsigned port, std::chrono::milliseconds wait = std::chrono::seconds(20))
      : port_(port), wait_(wait) {}
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // `receive_buffer`: the socket's receive buffer in bytes (0: the system's), which bounds what
  // the peer can send ahead of this side's reads.
  bool open(int receive_buffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ >= 0 && receive_buffer > 0) {
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    }
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(port_));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
  }
  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void shutdown_send() { ::shutdown(fd_, SHUT_WR); }
  // An orderly close, or a reset (a close that discards what is unsent).
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void reset() {
    const linger abort{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close();
  }
  // Whatever arrives before `count` bytes are in, the peer closes, or the wait (`wait`, else
  // the connection's) ends.
  std::string read(std::size_t count, std::optional<std::chrono::milliseconds> wait = {}) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + wait.value_or(wait_);
    while (out.size() < count) {
      // What is left, rounded up: the wait never ends before its deadline.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd watched{fd_, POLLIN, 0};
      if (left.count() <= 0) break;
      const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) {
        if (std::chrono::steady_clock::now() < deadline) continue;  // woken before its time
        break;
      }
      char buffer[4096];
      const ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, count - out.size()), 0);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  std::string read_all() { return read(std::string::npos); }
  // Whether the peer closed the connection during a read.
  bool closed() const { return closed_; }
  int fd() const { return fd_; }

 private:
  unsigned port_;
  std::chrono::milliseconds wait_;
  int fd_ = -1;
  bool closed_ = false;
};

inline std::string bearer(const std::string& token = kToken) {
  return "-H " + quote("Authorization: Bearer " + token);
}

}  // namespace varnik::testing
