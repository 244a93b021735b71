#pragma once

// A broadcast channel: every value sent reaches every receiver subscribed at that moment. The
// channel keeps the last `capacity` values; a receiver that falls further behind is told how
// many it missed and goes on with the oldest value still kept. `receiver_count` is the number
// of live receivers; sending with none fails and keeps nothing. After `close`, receivers get
// what is left and then a closed notice. A receiver that waits has seen every value kept, so a
// send hands the new value to it with the wake-up: it resumes with the value in hand, without
// taking the channel's lock again.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "runtime/result.hpp"
#include "runtime/waiter.hpp"

namespace varnik::runtime {

struct Lagged {
  std::uint64_t skipped = 0;
};
struct ChannelClosed {};

template <class T>
using BroadcastItem = std::variant<T, Lagged, ChannelClosed>;

namespace detail {
// A parked receiver; `handed` is the value its wake-up brings (set under the channel's mutex
// before the wake-up is posted, read by the receiver once it has resumed).
template <class T>
struct BroadcastWaiter : Waiter {
  std::optional<T> handed;
};

template <class T>
struct BroadcastCore {
  explicit BroadcastCore(std::size_t cap) : capacity(std::max<std::size_t>(cap, 1)) {}
  std::mutex mutex;
  const std::size_t capacity;
  std::deque<T> ring;          // the kept values, oldest first
  std::uint64_t head_seq = 0;  // sequence number of ring.front()
  std::uint64_t next_seq = 0;  // sequence number of the next value sent
  std::size_t receivers = 0;
  bool closed = false;
  std::vector<std::shared_ptr<BroadcastWaiter<T>>> waiting;

  // Takes every parked receiver off the list (under the mutex), handing each `value` when there
  // is one; the caller completes them once the mutex is released, so that the woken receivers
  // do not queue up behind it.
  std::vector<std::unique_ptr<ParkedHandler>> take_waiting(const T* value) {
    std::vector<std::unique_ptr<ParkedHandler>> woken;
    woken.reserve(waiting.size());
    for (auto& waiter : waiting) {
      if (auto parked = waiter->finish()) {
        if (value) waiter->handed.emplace(*value);
        woken.push_back(std::move(parked));
      }
    }
    waiting.clear();
    return woken;
  }
  static void wake(std::vector<std::unique_ptr<ParkedHandler>> woken) {
    for (auto& parked : woken) parked->complete(true);
  }
};
}  // namespace detail

template <class T>
class BroadcastReceiver {
 public:
  BroadcastReceiver() = default;
  BroadcastReceiver(std::shared_ptr<detail::BroadcastCore<T>> core, std::uint64_t next)
      : core_(std::move(core)), next_(next) {}
  BroadcastReceiver(BroadcastReceiver&& other) noexcept
      : core_(std::move(other.core_)), next_(other.next_) {}
  BroadcastReceiver& operator=(BroadcastReceiver&& other) noexcept {
    if (this != &other) {
      drop();
      core_ = std::move(other.core_);
      next_ = other.next_;
    }
    return *this;
  }
  ~BroadcastReceiver() { drop(); }

  // What receive() would give at once, without waiting: none while nothing is waiting.
  std::optional<BroadcastItem<T>> try_receive() {
    if (!core_) return ChannelClosed{};
    const std::scoped_lock lock(core_->mutex);
    if (next_ < core_->head_seq) {
      const std::uint64_t skipped = core_->head_seq - next_;
      next_ = core_->head_seq;
      return Lagged{skipped};
    }
    if (next_ < core_->next_seq) {
      return BroadcastItem<T>(std::in_place_index<0>, core_->ring[next_++ - core_->head_seq]);
    }
    if (core_->closed) return ChannelClosed{};
    return std::nullopt;
  }

  // The next value, a lag notice, or closed (also when the wait is cancelled).
  asio::awaitable<BroadcastItem<T>> receive() {
    if (!core_) co_return ChannelClosed{};
    auto* core = core_.get();
    for (;;) {
      std::optional<BroadcastItem<T>> out;
      auto waiter = std::make_shared<detail::BroadcastWaiter<T>>();
      auto enlist = [&] {
        if (next_ < core->head_seq) {
          out.emplace(Lagged{core->head_seq - next_});
          next_ = core->head_seq;
          return false;
        }
        if (next_ < core->next_seq) {
          out.emplace(std::in_place_index<0>, core->ring[next_ - core->head_seq]);
          ++next_;
          return false;
        }
        if (core->closed) {
          out.emplace(ChannelClosed{});
          return false;
        }
        core->waiting.push_back(waiter);
        return true;
      };
      auto delist = [core = core_, waiter] {
        auto& list = core->waiting;
        list.erase(std::remove(list.begin(), list.end(), waiter), list.end());
      };
      const bool woken = co_await detail::park(core_, waiter, enlist, delist);
      if (out) co_return std::move(*out);
      if (!woken) co_return ChannelClosed{};
      if (waiter->handed) {
        ++next_;
        co_return BroadcastItem<T>(std::in_place_index<0>, std::move(*waiter->handed));
      }
    }
  }

 private:
  void drop() {
    if (!core_) return;
    const std::scoped_lock lock(core_->mutex);
    --core_->receivers;
    core_.reset();
  }
  std::shared_ptr<detail::BroadcastCore<T>> core_;
  std::uint64_t next_ = 0;
};

template <class T>
class Broadcast {
 public:
  explicit Broadcast(std::size_t capacity)
      : core_(std::make_shared<detail::BroadcastCore<T>>(capacity)) {}

  // Sends to every receiver; the number reached, or "channel closed" when there is none.
  Result<std::size_t> send(T value) {
    std::vector<std::unique_ptr<detail::ParkedHandler>> woken;
    std::size_t reached = 0;
    {
      const std::scoped_lock lock(core_->mutex);
      if (core_->receivers == 0 || core_->closed) return fail("channel closed");
      core_->ring.push_back(std::move(value));
      ++core_->next_seq;
      if (core_->ring.size() > core_->capacity) {
        core_->ring.pop_front();
        ++core_->head_seq;
      }
      woken = core_->take_waiting(&core_->ring.back());
      reached = core_->receivers;
    }
    detail::BroadcastCore<T>::wake(std::move(woken));
    return reached;
  }

  // A new receiver that sees the values sent from now on.
  BroadcastReceiver<T> subscribe() {
    const std::scoped_lock lock(core_->mutex);
    ++core_->receivers;
    return BroadcastReceiver<T>(core_, core_->next_seq);
  }

  std::size_t receiver_count() const {
    const std::scoped_lock lock(core_->mutex);
    return core_->receivers;
  }

  void close() {
    std::vector<std::unique_ptr<detail::ParkedHandler>> woken;
    {
      const std::scoped_lock lock(core_->mutex);
      core_->closed = true;
      woken = core_->take_waiting(nullptr);
    }
    detail::BroadcastCore<T>::wake(std::move(woken));
  }

 private:
  std::shared_ptr<detail::BroadcastCore<T>> core_;
};

}  // namespace varnik::runtime
