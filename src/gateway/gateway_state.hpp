#pragma once

// The gateway's shared state, one reference-counted object registered as `gateway`: the
// settings in force, the send queue, the pending round trips by request id, the event
// broadcast to WebSocket sessions and the signed-in user's published data. Every mutex is held
// for one read or update only, never across a wait.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>

#include "gateway/byte_budget.hpp"
#include "gateway/connection_table.hpp"
#include "gateway/image_fetcher.hpp"
#include "gateway/records.hpp"
#include "gateway/task_set.hpp"
#include "runtime/bounded_queue.hpp"
#include "runtime/broadcast.hpp"
#include "runtime/one_shot.hpp"
#include "runtime/result.hpp"

namespace varnik::platform {
class App;
}

namespace varnik::gateway {

using Endpoint = asio::ip::tcp::endpoint;

inline constexpr std::size_t kSendQueueCapacity = 256;
inline constexpr std::size_t kEventBacklog = 256;

struct GatewayConfig {
  std::string token;
  std::chrono::milliseconds request_timeout{std::chrono::seconds(15)};
  Endpoint bind_addr;
  bool enabled = false;
};

// What bounds the connections the gateway keeps open: until a request has come whole (its head,
// then its body) and while its answer is written, and until a WebSocket session has
// authenticated, a connection has a deadline; past it the connection is closed. At most
// `max_connections` are open at once: a later one takes the place of the connection open longest
// that has not shown the token, or waits in the listen backlog while all have shown it.
struct ConnectionLimits {
  // From the connection's start, or the end of its previous answer, to a whole request head.
  std::chrono::milliseconds request_head{std::chrono::seconds(30)};
  // From the head to the whole body; for a connection that has shown the token, the longest
  // the client may go without sending any of it.
  std::chrono::milliseconds request_body{std::chrono::seconds(60)};
  // While an answer is written, the longest the client may go without taking any of it.
  std::chrono::milliseconds answer_write{std::chrono::seconds(60)};
  // From the upgrade to the session's first accepted auth.
  std::chrono::milliseconds ws_auth{std::chrono::seconds(30)};
  // 0: half the descriptor limit when the server starts, at most kMaxConnections.
  std::size_t max_connections = 0;
  // The most bytes held at once, all together, for connections that have not shown the token:
  // the JSON bodies read before the token check and the WebSocket messages before an auth. A
  // body past it is answered 503 unread; a session's message past it ends the session.
  std::size_t unproven_bytes = 32 * 1024 * 1024;
};
inline constexpr std::size_t kMaxConnections = 4096;

// The reply slot of one round trip: the front end's answer or an error text.
template <class T>
using ReplySender = runtime::OneShotSender<Result<T>>;
template <class T>
using ReplyReceiver = runtime::OneShotReceiver<Result<T>>;

// One published event as every session sees it: the event and its WebSocket text frame as it
// goes on the wire (frame head and JSON), encoded once for all sessions.
struct PublishedEvent {
  FrontendGatewayEvent event;
  std::string wire_frame;
};
using SharedEvent = std::shared_ptr<const PublishedEvent>;

struct QueuedSend {
  std::string request_id;
  SendMessageRequest request;
  ReplySender<SendMessageResult> reply;
};

// Pending round trips of one kind, by request id.
template <class T>
class PendingMap {
 public:
  // Parks `reply` under `id`; an entry already there is replaced (and its slot dropped).
  // False once the map is closed: `reply` is then dropped, which wakes its receiver with none.
  bool insert(const std::string& id, ReplySender<T> reply) {
    ReplySender<T> replaced;
    const std::scoped_lock lock(mutex_);
    if (closed_) {
      replaced = std::move(reply);
      return false;
    }
    auto [it, inserted] = entries_.try_emplace(id, std::move(reply));
    if (!inserted) {
      replaced = std::move(it->second);
      it->second = std::move(reply);
    }
    return true;
  }
  // Drops every parked slot (their receivers wake with none) and refuses later ones.
  void close() {
    std::map<std::string, ReplySender<T>, std::less<>> dropped;
    const std::scoped_lock lock(mutex_);
    closed_ = true;
    dropped.swap(entries_);
  }
  // Removes and gives the entry under `id`, if still there.
  std::optional<ReplySender<T>> take(const std::string& id) {
    const std::scoped_lock lock(mutex_);
    const auto it = entries_.find(id);
    if (it == entries_.end()) return std::nullopt;
    std::optional<ReplySender<T>> out(std::move(it->second));
    entries_.erase(it);
    return out;
  }
  std::size_t size() const {
    const std::scoped_lock lock(mutex_);
    return entries_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, ReplySender<T>, std::less<>> entries_;
  bool closed_ = false;
};

// One optional text behind its own mutex.
class GuardedText {
 public:
  std::optional<std::string> get() const {
    const std::scoped_lock lock(mutex_);
    return value_;
  }
  void set(std::optional<std::string> value) {
    const std::scoped_lock lock(mutex_);
    value_ = std::move(value);
  }
  std::mutex& mutex() const { return mutex_; }
  const std::optional<std::string>& unlocked() const { return value_; }
  // Replaces the value; true when it changed.
  bool exchange(std::optional<std::string> value) {
    const std::scoped_lock lock(mutex_);
    if (value_ == value) return false;
    value_ = std::move(value);
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> value_;
};

// Emits one event to the windows of a label; the framework's error on failure.
using EmitFn =
    std::function<Status(std::string_view label, std::string_view event, const nlohmann::json&)>;

struct GatewayState {
  GatewayState(platform::App& app, std::filesystem::path settings_path, GatewayConfig config);
  GatewayState(const GatewayState&) = delete;
  GatewayState& operator=(const GatewayState&) = delete;

  platform::App& app_handle;
  // The async runtime: every gateway task runs there, each on a strand of its own
  // (make_strand).
  asio::io_context& io;
  const std::filesystem::path settings_path;
  runtime::BoundedQueue<QueuedSend> send_queue{kSendQueueCapacity};
  runtime::Broadcast<SharedEvent> events{kEventBacklog};

  mutable std::mutex config_mutex;
  GatewayConfig config;

  PendingMap<SendMessageResult> pending_sends;
  PendingMap<TopGroupInfo> pending_top_group;
  PendingMap<std::vector<GroupInfo>> pending_group_lists;
  PendingMap<std::vector<GroupMember>> pending_group_members;

  GuardedText uid;
  GuardedText name;
  GuardedText api_base;
  GuardedText login_token;

  std::atomic<std::uint64_t> authenticated_count{0};

  // The live tasks, so that stopping the gateway can end every one of them.
  TaskSet tasks;

  // Seams: how events reach the windows (the application's own emit by default), the least
  // wait of an image send, the image fetcher of /imageProxy, and the connections' bounds.
  EmitFn emit;
  std::chrono::milliseconds image_timeout_floor{std::chrono::seconds(120)};
  std::shared_ptr<ImageFetcher> image_fetcher;
  // Set before the server starts.
  ConnectionLimits connection_limits;

  // The connections open now, WebSocket sessions included, and which have shown the token.
  ConnectionTable connections;
  // What the connections that have not shown the token hold of their requests and messages.
  ByteBudget unproven_bytes;

  // The port the listener bound (0 until it has), for callers that asked for port 0.
  std::atomic<std::uint16_t> listening_port{0};

  // A strand of its own for a new task.
  TaskStrand make_strand() const { return asio::make_strand(io); }

  // Copies under the config lock.
  bool enabled() const;
  std::string token() const;
  std::chrono::milliseconds request_timeout() const;
  Endpoint bind_addr() const;
};

}  // namespace varnik::gateway
