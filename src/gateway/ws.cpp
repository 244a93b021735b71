#include "gateway/ws.hpp"

#include <chrono>
#include <functional>
#include <memory>

#include <boost/asio/as_tuple.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "gateway/gathering_stream.hpp"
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
using WsStream = websocket::stream<GatheringStream>;

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
// How long a refused auth's reply and close frame may take, the client's close reply included.
constexpr auto kCloseTimeout = std::chrono::seconds(1);
// The most events gathered into one write (the subscription keeps no more anyway).
constexpr std::size_t kEventBatch = kEventBacklog;

// The largest message a session reads: before its first accepted auth, and after it.
constexpr std::size_t kMessageBeforeAuth = 64 * 1024;
constexpr std::size_t kMessageAfterAuth = 16 * 1024 * 1024;
// How much of a message before the auth is read without a share of the budget of connections
// without the token (an auth message is far smaller), so that those connections, however much
// they hold, never keep a session from authenticating.
constexpr std::size_t kFreeBeforeAuth = 4 * 1024;

// What the session loop handles, one at a time: a client frame, or the end of the client's
// stream or of the event channel. A message read before the auth carries its share of the
// budget, and the slot that tells the reader it has been handled (dropped then).
struct SessionInput {
  enum class Kind { Text, ClientGone, ChannelClosed };
  Kind kind = Kind::Text;
  std::string text;
  std::optional<ByteBudget::Share> held;
  std::optional<runtime::OneShotSender<bool>> handled;
};

using Inbox = runtime::BoundedQueue<SessionInput>;
using Done = runtime::OneShotSender<bool>;

// Reads one message into `buffer`: a session that has not authenticated reads a small one, and
// one past kFreeBeforeAuth only with a share of the budget (none: the read fails and the
// session ends).
asio::awaitable<boost::system::error_code> read_message(WsStream& ws, bool authenticated,
                                                        GatewayState& state,
                                                        beast::flat_buffer& buffer,
                                                        std::optional<ByteBudget::Share>& held) {
  if (authenticated) {
    ws.read_message_max(kMessageAfterAuth);
    const auto [error, bytes] = co_await ws.async_read(buffer, kTuple);
    co_return error;
  }
  ws.read_message_max(kMessageBeforeAuth);
  do {
    const auto [error, bytes] =
        co_await ws.async_read_some(buffer, kFreeBeforeAuth - buffer.size(), kTuple);
    if (error) co_return error;
  } while (!ws.is_message_done() && buffer.size() < kFreeBeforeAuth);
  if (ws.is_message_done()) co_return boost::system::error_code();
  held = state.unproven_bytes.take(kMessageBeforeAuth, state.connection_limits.unproven_bytes);
  if (!held) co_return beast::websocket::error::message_too_big;
  const auto [error, bytes] = co_await ws.async_read(buffer, kTuple);
  co_return error;
}

asio::awaitable<void> push_channel_closed(std::shared_ptr<Inbox> inbox) {
  SessionInput end{SessionInput::Kind::ChannelClosed, {}};
  (void)co_await inbox->push(std::move(end));
}

// The wake-up of a session's event writer, called by the event broadcast: the writer runs on the
// session's strand. It may outlive the session; a wake-up after the session's end finds no writer.
class EventWake final : public runtime::BroadcastWatch,
                        public std::enable_shared_from_this<EventWake> {
 public:
  explicit EventWake(asio::any_io_executor strand) : strand_(std::move(strand)) {}
  void ready() override {
    asio::post(strand_, [self = shared_from_this()] { self->run(); });
  }
  // Runs the writer (on the strand).
  void run() const {
    if (writer) writer();
  }
  std::function<void()> writer;  // set and cleared on the strand

 private:
  asio::any_io_executor strand_;
};

asio::awaitable<bool> write_text(WsStream& ws, const std::string& frame) {
  ws.text(true);
  const auto [error, bytes] = co_await ws.async_write(asio::buffer(frame), kTuple);
  co_return !error;
}

class Session {
 public:
  Session(std::shared_ptr<GatewayState> state, WsStream& ws, const asio::any_io_executor& strand,
          ConnectionTable::Place& place)
      : state_(std::move(state)),
        ws_(ws),
        place_(place),
        inbox_(std::make_shared<Inbox>(1)),
        strand_(strand),
        wake_(std::make_shared<EventWake>(strand)),
        auth_deadline_(strand) {}

  // Closes the connection unless the session has authenticated within `limit` (the session
  // then ends as for a client that went away). `socket` is gone once the session has ended.
  void start_auth_deadline(std::chrono::milliseconds limit,
                           std::weak_ptr<asio::ip::tcp::socket> socket) {
    auth_deadline_.expires_after(limit);
    auth_deadline_.async_wait([socket = std::move(socket), authenticated = authenticated_once_](
                                  boost::system::error_code error) {
      if (error || *authenticated) return;
      if (const auto open = socket.lock()) {
        boost::system::error_code ignored;
        open->shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        open->close(ignored);
      }
    });
  }

  asio::awaitable<void> run() {
    const auto executor = co_await asio::this_coro::executor;
    receiver_.emplace(state_->events.subscribe());
    auto reader_slot = runtime::one_shot<bool>();
    reader_done_ = std::move(reader_slot.second);
    auto reader = read_frames(std::move(reader_slot.first));
    asio::co_spawn(executor, std::move(reader), asio::detached);
    for (;;) {
      auto input = co_await inbox_->pop();
      if (!input) break;
      if (input->kind == SessionInput::Kind::ClientGone ||
          input->kind == SessionInput::Kind::ChannelClosed) {
        break;
      }
      // Events wait while a client message is handled.
      busy_ = true;
      const bool go_on = co_await handle_text(input->text);
      busy_ = false;
      if (!go_on) break;
      write_deferred_events();
    }
    co_await end();
  }

 private:
  // Reads client frames into the inbox; text frames only (binary frames are ignored). Until the
  // session has authenticated, the next message is read only once the last one has been
  // handled: whether that was the accepted auth decides how large the next may be, and a
  // session without the token holds one message at a time. The session waits for this to end
  // before it does.
  asio::awaitable<void> read_frames(Done done) {
    for (;;) {
      beast::flat_buffer buffer;
      std::optional<ByteBudget::Share> held;
      auto reading = read_message(ws_, authenticated_, *state_, buffer, held);
      if (const boost::system::error_code error = co_await std::move(reading)) {
        SessionInput gone{SessionInput::Kind::ClientGone, {}, {}, {}};
        (void)co_await inbox_->push(std::move(gone));
        co_return;
      }
      if (!ws_.got_text()) continue;
      SessionInput input{
          SessionInput::Kind::Text, beast::buffers_to_string(buffer.data()), std::move(held), {}};
      buffer = beast::flat_buffer();  // the text is all that is kept of it
      std::optional<runtime::OneShotReceiver<bool>> handled;
      if (!authenticated_) {
        auto slot = runtime::one_shot<bool>();
        input.handled.emplace(std::move(slot.first));
        handled.emplace(std::move(slot.second));
      }
      if (co_await inbox_->push(std::move(input)) != runtime::PushStatus::Ok) co_return;
      if (handled) (void)co_await handled->receive();
    }
    (void)done;
  }

  // Writes published events once the session has authenticated: every event waiting in the
  // subscription, oldest first, in one gathered write of their ready-made frames, then watches
  // the subscription for the next. No coroutine waits per event: the broadcast's wake-up posts
  // this to the strand. While a client message is handled, or while the previous batch is still
  // being written, the events wait in the subscription and come once that is done (so a slow
  // client holds at most one batch here and falls behind in the subscription, which keeps
  // kEventBacklog). A failed write ends the session through the reader (the socket is shut).
  void write_events() {
    if (stopping_ || !forwarding_) return;
    GatheringStream& out = ws_.next_layer();
    if (busy_ || out.writing()) {
      deferred_ = true;
      return;
    }
    bool failed = false;
    bool closed = false;
    for (std::size_t taken = 0; !failed && taken < kEventBatch; ++taken) {
      std::optional<runtime::BroadcastItem<SharedEvent>> item = receiver_->try_receive();
      if (!item) break;
      if (std::holds_alternative<runtime::ChannelClosed>(*item)) {
        closed = true;
        break;
      }
      // A lag notice: go on with the oldest event still kept.
      if (const auto* event = std::get_if<SharedEvent>(&*item)) {
        failed = !out.append_frame((*event)->wire_frame);
      }
    }
    out.flush();
    if (failed || closed) {
      forwarding_ = false;
      if (closed) {
        asio::co_spawn(strand_, push_channel_closed(inbox_), asio::detached);
      } else {
        boost::system::error_code ignored;
        out.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
      }
      return;
    }
    // More than a batch waited: the rest comes after the strand's other work.
    if (!receiver_->watch(wake_)) {
      asio::post(strand_, [wake = wake_] { wake->run(); });
    }
  }
  // Writes the events that waited for a client message or for a write, if any did.
  void write_deferred_events() {
    if (!deferred_) return;
    deferred_ = false;
    write_events();
  }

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
    if (!state_->enabled()) {
      co_await refuse(message.request_id, "本地网关已禁用");
      co_return false;
    }
    const std::string token = state_->token();
    if (!constant_time_equal(message.token, token)) {
      co_await refuse(message.request_id, "鉴权失败");
      co_return false;
    }
    if (!authenticated_) {
      authenticated_ = true;
      *authenticated_once_ = true;
      auth_deadline_.cancel();
      place_.shown_token();
      ++state_->authenticated_count;
      // Events published meanwhile waited in the subscription; they come in order once this
      // message is answered.
      forwarding_ = true;
      deferred_ = true;
      wake_->writer = [this] { write_events(); };
      ws_.next_layer().on_idle([this] { write_deferred_events(); });
    }
    const nlohmann::json data = {{"authenticated", true}};
    const std::string frame = ws_response_frame(message.request_id, true, data, std::nullopt);
    co_return co_await write_text(ws_, frame);
  }

  // A refused auth: its failure reply, then a close frame without a status code, flushed; their
  // outcome does not matter. The close time-out runs from the refusal on: a client that reads
  // neither the reply nor the close frame, or does not answer the close, is cut off then.
  asio::awaitable<void> refuse(const std::optional<std::string>& request_id, std::string text) {
    asio::steady_timer give_up(co_await asio::this_coro::executor, kCloseTimeout);
    give_up.async_wait([&socket = ws_.next_layer().socket()](boost::system::error_code error) {
      if (error) return;  // the close ended first
      boost::system::error_code ignored;
      socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
      socket.close(ignored);
    });
    const std::string frame = failure(request_id, std::move(text));
    (void)co_await write_text(ws_, frame);
    (void)co_await ws_.async_close(websocket::close_reason(), kTuple);
    give_up.cancel();
  }

  asio::awaitable<void> end() {
    if (authenticated_) --state_->authenticated_count;
    inbox_->close();
    // What is left unhandled goes, which wakes a reader waiting for it to be handled.
    while (co_await inbox_->pop()) {
    }
    stopping_ = true;
    forwarding_ = false;
    wake_->writer = nullptr;
    receiver_.reset();
    boost::system::error_code ignored;
    ws_.next_layer().socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    ws_.next_layer().socket().close(ignored);
    // The helpers and a write in flight hold references to the stream: wait until all ended.
    (void)co_await reader_done_.receive();
    (void)co_await ws_.next_layer().drain();
    ws_.next_layer().on_idle(nullptr);
  }

  std::shared_ptr<GatewayState> state_;
  WsStream& ws_;
  ConnectionTable::Place& place_;
  std::shared_ptr<Inbox> inbox_;
  std::optional<runtime::BroadcastReceiver<SharedEvent>> receiver_;
  runtime::OneShotReceiver<bool> reader_done_;
  asio::any_io_executor strand_;
  std::shared_ptr<EventWake> wake_;
  // Until the first accepted auth; the flag is shared with the deadline's handler, which may
  // run after the session has ended.
  asio::steady_timer auth_deadline_;
  std::shared_ptr<bool> authenticated_once_ = std::make_shared<bool>(false);
  bool busy_ = false;
  bool forwarding_ = false;  // authenticated and the socket still good: events are written
  bool deferred_ = false;    // events wait for the client message or the write under way
  bool stopping_ = false;
  bool authenticated_ = false;
};

}  // namespace

asio::awaitable<void> handle_ws_upgrade(std::shared_ptr<GatewayState> state,
                                        beast::tcp_stream stream,
                                        http::request<http::string_body> request,
                                        ConnectionTable::Place& place) {
  const auto executor = co_await asio::this_coro::executor;
  // Small frames go out at once rather than waiting for the client's acknowledgements.
  boost::system::error_code ignored;
  stream.socket().set_option(asio::ip::tcp::no_delay(true), ignored);
  WsStream ws(std::move(stream), executor);
  // Stopping the gateway closes the session's socket; the session then ends as for a client
  // that went away.
  const auto alive = std::make_shared<char>();
  const std::shared_ptr<asio::ip::tcp::socket> handle(alive, &ws.next_layer().socket());
  const auto closer = close_on(executor, handle, [](asio::ip::tcp::socket& open) {
    boost::system::error_code ignored_error;
    open.shutdown(asio::ip::tcp::socket::shutdown_both, ignored_error);
    open.close(ignored_error);
  });
  const auto ticket = state->tasks.enter(closer);
  if (!ticket) co_return;
  place.on_close(closer);
  const std::chrono::milliseconds auth_limit = state->connection_limits.ws_auth;
  Session session(std::move(state), ws, executor, place);
  session.start_auth_deadline(auth_limit, handle);
  const auto [error] = co_await ws.async_accept(request, kTuple);
  if (error) {
    (void)co_await ws.next_layer().drain();
    co_return;
  }
  co_await session.run();
}

}  // namespace varnik::gateway
