#include "gateway/ws.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "gateway/queue.hpp"
#include "gateway/text.hpp"
#include "gateway/ws_message.hpp"
#include "runtime/bounded_queue.hpp"
#include "runtime/one_shot.hpp"

namespace varnik::gateway {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using WsStream = websocket::stream<beast::tcp_stream>;

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// What the session loop handles, one at a time: a client frame or a published event.
struct SessionInput {
  enum class Kind { Text, ClientGone, Event, ChannelClosed };
  Kind kind = Kind::Text;
  std::string text;
  SharedEvent event;
};

using Inbox = runtime::BoundedQueue<SessionInput>;
using Done = runtime::OneShotSender<bool>;

// Reads client frames into the inbox; text frames only (binary frames are ignored).
asio::awaitable<void> read_frames(WsStream& ws, std::shared_ptr<Inbox> inbox, Done done) {
  for (;;) {
    beast::flat_buffer buffer;
    const auto [error, bytes] = co_await ws.async_read(buffer, kTuple);
    if (error) {
      SessionInput gone{SessionInput::Kind::ClientGone, {}, {}};
      (void)co_await inbox->push(std::move(gone));
      co_return;
    }
    if (!ws.got_text()) continue;
    SessionInput input{SessionInput::Kind::Text, beast::buffers_to_string(buffer.data()), {}};
    if (co_await inbox->push(std::move(input)) != runtime::PushStatus::Ok) co_return;
  }
  (void)done;
}

// Forwards published events into the inbox once the session has authenticated.
asio::awaitable<void> forward_events(runtime::BroadcastReceiver<SharedEvent> receiver,
                                     std::shared_ptr<Inbox> inbox, Done done) {
  for (;;) {
    auto item = co_await receiver.receive();
    if (std::holds_alternative<runtime::Lagged>(item)) continue;  // go on with the oldest kept
    if (std::holds_alternative<runtime::ChannelClosed>(item)) {
      SessionInput closed{SessionInput::Kind::ChannelClosed, {}, {}};
      (void)co_await inbox->push(std::move(closed));
      co_return;
    }
    SessionInput input{SessionInput::Kind::Event, {}, std::get<SharedEvent>(std::move(item))};
    if (co_await inbox->push(std::move(input)) != runtime::PushStatus::Ok) co_return;
  }
  (void)done;
}

asio::awaitable<bool> write_text(WsStream& ws, const std::string& frame) {
  ws.text(true);
  const auto [error, bytes] = co_await ws.async_write(asio::buffer(frame), kTuple);
  co_return !error;
}

class Session {
 public:
  Session(std::shared_ptr<GatewayState> state, WsStream& ws)
      : state_(std::move(state)), ws_(ws), inbox_(std::make_shared<Inbox>(1)) {}

  asio::awaitable<void> run() {
    const auto executor = co_await asio::this_coro::executor;
    receiver_.emplace(state_->events.subscribe());
    auto reader_slot = runtime::one_shot<bool>();
    reader_done_ = std::move(reader_slot.second);
    auto reader = read_frames(ws_, inbox_, std::move(reader_slot.first));
    asio::co_spawn(executor, std::move(reader), asio::detached);
    for (;;) {
      auto input = co_await inbox_->pop();
      if (!input) break;
      if (input->kind == SessionInput::Kind::ClientGone ||
          input->kind == SessionInput::Kind::ChannelClosed) {
        break;
      }
      if (input->kind == SessionInput::Kind::Event) {
        if (!co_await write_text(ws_, input->event->frame)) break;
        continue;
      }
      if (!co_await handle_text(input->text)) break;
    }
    co_await end();
  }

 private:
  static std::string failure(const std::optional<std::string>& request_id, std::string error) {
    return ws_response_frame(request_id, false, nullptr, std::move(error));
  }

  // Handles one client message; false when the session ends.
  asio::awaitable<bool> handle_text(const std::string& text) {
    auto message = read_ws_message(text);
    std::string frame;
    if (!message) {
      frame = failure(std::nullopt, "无效的 JSON 消息");
      co_return co_await write_text(ws_, frame);
    }
    if (message->type == WsClientMessage::Type::Auth) {
      auto auth = authenticate(*message);
      co_return co_await std::move(auth);
    }
    if (!authenticated_) {
      frame = failure(message->request_id, "请先发送 auth 消息");
      co_return co_await write_text(ws_, frame);
    }
    const TargetType expected =
        message->type == WsClientMessage::Type::SendMessage ? TargetType::User : TargetType::Group;
    if (Status valid = check_send_target(message->payload, expected); !valid) {
      frame = failure(message->request_id, valid.error());
      co_return co_await write_text(ws_, frame);
    }
    auto sending = submit_send_request(state_, std::move(message->payload));
    const auto result = co_await std::move(sending);
    if (result) {
      frame = ws_response_frame(message->request_id, true, result->to_json(), std::nullopt);
    } else {
      frame = failure(message->request_id, result.error());
    }
    co_return co_await write_text(ws_, frame);
  }

  asio::awaitable<bool> authenticate(const WsClientMessage& message) {
    std::string frame;
    if (!state_->enabled()) {
      frame = failure(message.request_id, "本地网关已禁用");
      (void)co_await write_text(ws_, frame);
      co_await close();
      co_return false;
    }
    const std::string token = state_->token();
    if (!constant_time_equal(message.token, token)) {
      frame = failure(message.request_id, "鉴权失败");
      (void)co_await write_text(ws_, frame);
      co_await close();
      co_return false;
    }
    if (!authenticated_) {
      authenticated_ = true;
      ++state_->authenticated_count;
      // Events published meanwhile waited in the subscription; they come now, in order.
      auto forwarder_slot = runtime::one_shot<bool>();
      forwarder_done_ = std::move(forwarder_slot.second);
      const auto executor = co_await asio::this_coro::executor;
      auto forwarder =
          forward_events(std::move(*receiver_), inbox_, std::move(forwarder_slot.first));
      asio::co_spawn(executor, std::move(forwarder),
                     asio::bind_cancellation_slot(stop_forwarder_.slot(), asio::detached));
      receiver_.reset();
    }
    const nlohmann::json data = {{"authenticated", true}};
    frame = ws_response_frame(message.request_id, true, data, std::nullopt);
    co_return co_await write_text(ws_, frame);
  }

  // A close frame without a status code, flushed; its outcome does not matter.
  asio::awaitable<void> close() {
    (void)co_await ws_.async_close(websocket::close_reason(), kTuple);
  }

  asio::awaitable<void> end() {
    if (authenticated_) --state_->authenticated_count;
    inbox_->close();
    stop_forwarder_.emit(asio::cancellation_type::terminal);
    boost::system::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).socket().close(ignored);
    // The helpers hold references to the stream: wait until both have ended.
    (void)co_await reader_done_.receive();
    (void)co_await forwarder_done_.receive();
    receiver_.reset();
  }

  std::shared_ptr<GatewayState> state_;
  WsStream& ws_;
  std::shared_ptr<Inbox> inbox_;
  std::optional<runtime::BroadcastReceiver<SharedEvent>> receiver_;
  runtime::OneShotReceiver<bool> reader_done_;
  runtime::OneShotReceiver<bool> forwarder_done_;
  asio::cancellation_signal stop_forwarder_;
  bool authenticated_ = false;
};

}  // namespace

asio::awaitable<void> handle_ws_upgrade(std::shared_ptr<GatewayState> state,
                                        beast::tcp_stream stream,
                                        http::request<http::string_body> request) {
  WsStream ws(std::move(stream));
  // Stopping the gateway closes the session's socket; the session then ends as for a client
  // that went away.
  const auto alive = std::make_shared<char>();
  const std::shared_ptr<asio::ip::tcp::socket> handle(alive, &beast::get_lowest_layer(ws).socket());
  const auto executor = co_await asio::this_coro::executor;
  const auto ticket =
      state->tasks.enter(close_on(executor, handle, [](asio::ip::tcp::socket& open) {
        boost::system::error_code ignored;
        open.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        open.close(ignored);
      }));
  if (!ticket) co_return;
  const auto [error] = co_await ws.async_accept(request, kTuple);
  if (error) co_return;
  Session session(std::move(state), ws);
  co_await session.run();
}

}  // namespace varnik::gateway
