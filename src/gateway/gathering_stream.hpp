#pragma once

// The byte stream under a WebSocket session: it is the one writer of the socket. Every write,
// the WebSocket layer's own (replies, pongs, the close frame) and whole frames handed in
// ready-made (published events), is appended to one buffer, and whatever has gathered goes out
// in one write, at once when no write is under way, else once it is done. A write of the
// WebSocket layer completes at once while little waits; once more than kHoldAbove bytes wait
// behind a write under way, its completion waits until that write is done, so a client that
// reads nothing holds the session back (and, through TCP, itself) instead of filling memory.
// A write error is kept and fails every later write. Every call runs on the session's strand.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/append.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include "runtime/asio.hpp"

namespace varnik::gateway {

class GatheringStream {
 public:
  using executor_type = boost::beast::tcp_stream::executor_type;
  using next_layer_type = boost::beast::tcp_stream;

  // `strand`: the session's strand, where the socket's completions are run.
  GatheringStream(boost::beast::tcp_stream stream, asio::any_io_executor strand)
      : next_(std::move(stream)),
        strand_(std::move(strand)),
        idle_(strand_, asio::steady_timer::time_point::max()) {
    // Writes are tried at once; what the socket does not take waits for the next chance.
    boost::system::error_code ignored;
    next_.socket().non_blocking(true, ignored);
  }
  GatheringStream(GatheringStream&&) = delete;

  executor_type get_executor() { return next_.get_executor(); }
  boost::beast::tcp_stream& next_layer() { return next_; }
  asio::ip::tcp::socket& socket() { return next_.socket(); }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return next_.async_read_some(buffers, std::forward<Token>(token));
  }

  // The most bytes that may wait behind a write under way before a write's completion waits.
  static constexpr std::size_t kHoldAbove = 16 * 1024;

  // Takes the bytes at once; they go out with the next gathered write. Completes at once, or
  // once the write under way is done when more than kHoldAbove bytes wait behind it.
  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, const Buffers& data) {
          std::size_t taken = 0;
          if (!error_) {
            for (const auto piece : boost::beast::buffers_range_ref(data)) {
              queued_.append(static_cast<const char*>(piece.data()), piece.size());
              taken += piece.size();
            }
            flush();
          }
          if (writing_ && !error_ && queued_.size() > kHoldAbove) {
            held_ = std::make_unique<HeldOf<decltype(handler)>>(std::move(handler), taken);
            return;
          }
          complete(std::move(handler), taken);
        },
        token, buffers);
  }

  // A whole frame, already encoded; false once a write has failed.
  bool append_frame(std::string_view frame) {
    if (error_) return false;
    queued_.append(frame);
    return true;
  }
  // Writes what is queued, unless a write is under way: at once as far as the socket takes it,
  // the rest in the background.
  void flush() {
    if (writing_ || queued_.empty() || error_) return;
    boost::system::error_code error;
    const std::size_t written = next_.socket().write_some(asio::buffer(queued_), error);
    if (error == asio::error::would_block || error == asio::error::try_again) error = {};
    if (error) {
      error_ = error;
      queued_.clear();
      return;
    }
    queued_.erase(0, written);
    if (queued_.empty()) return;
    writing_ = true;
    sending_.swap(queued_);
    asio::async_write(
        next_.socket(), asio::buffer(sending_),
        asio::bind_executor(strand_, [this](boost::system::error_code failure, std::size_t) {
          writing_ = false;
          sending_.clear();
          if (failure && !error_) error_ = failure;
          if (!queued_.empty() && !error_) flush();
          // What waited is under way now (or failed): a held write completes.
          if (held_) std::exchange(held_, nullptr)->complete(*this);
          if (!writing_) {
            idle_.cancel();
            if (on_idle_) on_idle_();
          }
        }));
  }
  // The bytes taken and not yet written: what waits and what is under way.
  std::size_t waiting_bytes() const { return queued_.size() + sending_.size(); }
  // Whether a write is under way.
  bool writing() const { return writing_; }
  // Waits until everything queued has been written or a write has failed (and no write is in
  // flight any more); gives the first write error.
  asio::awaitable<boost::system::error_code> drain() {
    flush();
    while (writing_) {
      (void)co_await idle_.async_wait(asio::as_tuple(asio::use_awaitable));
    }
    co_return error_;
  }
  // Calls `then` (on the strand) each time a write in the background ends and none follows.
  void on_idle(std::function<void()> then) { on_idle_ = std::move(then); }
  // Calls `then` once no write is in flight.
  template <class Handler>
  void when_idle(Handler then) {
    if (!writing_) {
      asio::post(strand_, std::move(then));
      return;
    }
    idle_.async_wait([this, then = std::move(then)](boost::system::error_code) mutable {
      when_idle(std::move(then));
    });
  }

 private:
  // A write of the WebSocket layer whose completion waits.
  class Held {
   public:
    virtual ~Held() = default;
    virtual void complete(GatheringStream& stream) = 0;
  };
  template <class Handler>
  class HeldOf final : public Held {
   public:
    HeldOf(Handler handler, std::size_t taken) : handler_(std::move(handler)), taken_(taken) {}
    void complete(GatheringStream& stream) override {
      stream.complete(std::move(handler_), taken_);
    }

   private:
    Handler handler_;
    std::size_t taken_;
  };

  // Posts a write's completion with the first write error, if any.
  template <class Handler>
  void complete(Handler handler, std::size_t taken) {
    const auto executor = asio::get_associated_executor(handler, strand_);
    asio::post(executor, asio::append(std::move(handler), error_, taken));
  }

  boost::beast::tcp_stream next_;
  asio::any_io_executor strand_;
  asio::steady_timer idle_;  // cancelled whenever a write ends with nothing left to write
  std::string queued_;
  std::string sending_;
  bool writing_ = false;
  boost::system::error_code error_;
  std::unique_ptr<Held> held_;  // at most one: the WebSocket layer writes one at a time
  std::function<void()> on_idle_;
};

// Closing the WebSocket: what was queued goes out first, then the TCP connection is torn down.
template <class Handler>
void async_teardown(boost::beast::role_type role, GatheringStream& stream, Handler&& handler) {
  stream.when_idle([role, &stream, handler = std::forward<Handler>(handler)]() mutable {
    using boost::beast::async_teardown;
    async_teardown(role, stream.next_layer(), std::move(handler));
  });
}
inline void teardown(boost::beast::role_type role, GatheringStream& stream,
                     boost::system::error_code& error) {
  using boost::beast::websocket::teardown;
  teardown(role, stream.socket(), error);
}

}  // namespace varnik::gateway
