/*
 * Keeps the signed-in user's data in step with login and logout events, passes those and other
 * events on to WebSocket sessions, and reports on the gateway. Publishing writes the user fields
 * of the shared state first and broadcasts second, so the data is kept even when the gateway is
 * disabled or has no receivers. The status snapshot reads those same fields back, while the
 * listener test makes a real TCP connection to the configured address.
 */
#include "gateway/service.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "gateway/listen_socket.hpp"
#include "gateway/settings.hpp"
#include "gateway/ws_message.hpp"

namespace varnik::gateway {
namespace {

const nlohmann::json* member(const nlohmann::json& payload, const char* key) {
  if (!payload.is_object()) return nullptr;
  const auto it = payload.find(key);
  return it == payload.end() ? nullptr : &*it;
}

}  // namespace

Status publish_gateway_event(GatewayState& state, FrontendGatewayEvent event) {
  if (event.event == "onLogout") {
    state.uid.set(std::nullopt);
    state.name.set(std::nullopt);
    state.login_token.set(std::nullopt);
  } else if (event.event == "onLogin") {
    // A missing or non-string uid leaves new_uid empty, and that still replaces the stored one.
    // For apiBase, token and name, an absent field keeps the old value; an empty token or name
    // clears it, while an empty apiBase is ignored.
    const auto* uid = member(event.payload, "uid");
    std::optional<std::string> new_uid;
    if (uid && uid->is_string()) new_uid = uid->get<std::string>();
    if (const auto* base = member(event.payload, "apiBase");
        base && base->is_string() && !base->get_ref<const std::string&>().empty()) {
      state.api_base.set(base->get<std::string>());
    }
    if (const auto* token = member(event.payload, "token"); token && token->is_string()) {
      const auto& text = token->get_ref<const std::string&>();
      state.login_token.set(text.empty() ? std::nullopt : std::optional<std::string>(text));
    }
    if (const auto* name = member(event.payload, "name"); name && name->is_string()) {
      const auto& text = name->get_ref<const std::string&>();
      state.name.set(text.empty() ? std::nullopt : std::optional<std::string>(text));
    }
    // A false result from the exchange ends the login here, after the other fields are stored but
    // before any broadcast.
    if (!state.uid.exchange(std::move(new_uid))) return ok();
  }
  if (!state.enabled()) return ok();
  if (state.events.receiver_count() == 0) return ok();
  // The token is already in the state by now; it has to leave the payload before the frame is
  // built, or each session would receive it.
  if (event.event == "onLogin" && event.payload.is_object()) event.payload.erase("token");
  // Serialised once and shared as an immutable object, so receivers need no frame of their own.
  // The frame must be built before the event is moved.
  std::string frame = ws_server_frame(ws_event_frame(event));
  auto shared =
      std::make_shared<const PublishedEvent>(PublishedEvent{std::move(event), std::move(frame)});
  if (auto sent = state.events.send(std::move(shared)); !sent) {
    return fail("【Gateway】本地网关广播失败（非 IM SDK 错误）: channel closed");
  }
  return ok();
}

GatewayStatus gateway_status_snapshot(const GatewayState& state) {
  GatewayStatus status;
  status.enabled = state.enabled();
  status.connected_count = state.events.receiver_count();
  status.authenticated_count = state.authenticated_count.load();
  {
    // Holding both locks reads uid and name at one moment. Code that takes both must keep this
    // order, uid first, or it can deadlock.
    const std::scoped_lock uid_lock(state.uid.mutex());
    const std::scoped_lock name_lock(state.name.mutex());
    status.uid = state.uid.unlocked();
    status.name = state.name.unlocked();
  }
  return status;
}

asio::awaitable<GatewayTestResult> test_gateway(std::shared_ptr<GatewayState> state) {
  using namespace asio::experimental::awaitable_operators;
  GatewayTestResult result;
  Endpoint addr;
  {
    // The lock ends with this block because a mutex must not stay held across the co_await below.
    const std::scoped_lock lock(state->config_mutex);
    result.enabled = state->config.enabled;
    addr = state->config.bind_addr;
  }
  result.bind_addr = format_socket_addr(addr);
  const auto executor = co_await asio::this_coro::executor;
  // Opened close-on-exec: a process started meanwhile holds no connection to the gateway.
  asio::ip::tcp::socket socket(executor);
  if (!open_socket(socket, addr.protocol())) {
    asio::steady_timer timer(executor, std::chrono::milliseconds(500));
    // With as_tuple a refused connection is a normal result instead of an exception, so it wins
    // the race at once and the test need not wait out the 500 ms. The loser is cancelled.
    auto connect = socket.async_connect(addr, asio::as_tuple(asio::use_awaitable));
    auto time_out = timer.async_wait(asio::as_tuple(asio::use_awaitable));
    auto outcome = co_await (std::move(connect) || std::move(time_out));
    if (outcome.index() == 0) {
      const auto [error] = std::get<0>(outcome);
      result.listening = !error;
    }
  }
  boost::system::error_code ignored;
  socket.close(ignored);
  result.client_count = state->events.receiver_count();
  co_return result;
}

}  // namespace varnik::gateway
