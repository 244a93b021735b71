#pragma once

// A broadcast channel: every value sent reaches every receiver subscribed at that moment. The
// channel keeps the last `capacity` values; a receiver that falls further behind is told how
// many it missed and goes on with the oldest value still kept. `receiver_count` is the number
// of live receivers; sending with none fails and keeps nothing. After `close`, receivers get
// what is left and then a closed notice. A receiver that waits has seen every value kept, so a
// send hands the new value to it with the wake-up: it resumes with the value in hand, without
// taking the channel's lock again. A receiver may instead be watched: a send, a lag or the close
// then calls the watch once, outside the lock, and the watcher takes what waits with
// try_receive; no coroutine waits per value, which suits a receiver that many values reach.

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

// Told once that its receiver has something to take (a value, a lag notice or the close).
// `ready` runs on the sender's thread after the channel's lock is released: it should hand the
// work to the receiver's own executor rather than do it there.
namespace detail {
template <class T>
struct BroadcastCore;
}  // namespace detail
template <class T>
class BroadcastReceiver;

class BroadcastWatch {
 public:
  virtual ~BroadcastWatch() = default;
  virtual void ready() = 0;

 private:
  template <class T>
  friend struct detail::BroadcastCore;
  template <class T>
  friend class BroadcastReceiver;
  bool listed_ = false;  // in a channel's list of watches; guarded by that channel's mutex
};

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
  std::vector<std::shared_ptr<BroadcastWatch>> watching;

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
  // What a send or the close wakes: the parked receivers and the watches, taken under the mutex.
  struct Woken {
    std::vector<std::unique_ptr<ParkedHandler>> parked;
    std::vector<std::shared_ptr<BroadcastWatch>> watches;
  };
  Woken take_woken(const T* value) {
    Woken woken;
    if (!waiting.empty()) woken.parked = take_waiting(value);
    woken.watches.swap(watching);
    for (const auto& watch : woken.watches) watch->listed_ = false;
    return woken;
  }
  static void wake(Woken woken) {
    for (auto& parked : woken.parked) parked->complete(true);
    for (auto& watch : woken.watches) watch->ready();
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
      : core_(std::move(other.core_)), next_(other.next_), watch_(std::move(other.watch_)) {}
  BroadcastReceiver& operator=(BroadcastReceiver&& other) noexcept {
    if (this != &other) {
      drop();
      core_ = std::move(other.core_);
      next_ = other.next_;
      watch_ = std::move(other.watch_);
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

  // Calls `watch->ready()` once there is something to take, unless there is already: then false
  // and nothing is kept (take it with try_receive, then watch again). One watch at a time;
  // watching again replaces the one not yet called.
  bool watch(std::shared_ptr<BroadcastWatch> watch) {
    if (!core_) return false;
    const std::scoped_lock lock(core_->mutex);
    forget_watch();
    if (next_ != core_->next_seq || core_->closed) return false;
    watch->listed_ = true;
    core_->watching.push_back(watch);
    watch_ = std::move(watch);
    return true;
  }
  // Takes the watch back; once this returns, a send that has not yet called it will not. (A
  // call already under way may still be running.)
  void unwatch() {
    if (!core_) return;
    const std::scoped_lock lock(core_->mutex);
    forget_watch();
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
    forget_watch();
    --core_->receivers;
    core_.reset();
  }
  // Under the mutex: takes this receiver's watch off the list, if still there.
  void forget_watch() {
    if (!watch_) return;
    if (watch_->listed_) {
      auto& list = core_->watching;
      const auto at = std::find(list.begin(), list.end(), watch_);
      if (at != list.end()) {
        *at = std::move(list.back());
        list.pop_back();
      }
      watch_->listed_ = false;
    }
    watch_.reset();
  }
  std::shared_ptr<detail::BroadcastCore<T>> core_;
  std::uint64_t next_ = 0;
  std::shared_ptr<BroadcastWatch> watch_;  // the watch last given, perhaps already called
};

template <class T>
class Broadcast {
 public:
  explicit Broadcast(std::size_t capacity)
      : core_(std::make_shared<detail::BroadcastCore<T>>(capacity)) {}

  // Sends to every receiver; the number reached, or "channel closed" when there is none.
  Result<std::size_t> send(T value) {
    typename detail::BroadcastCore<T>::Woken woken;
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
      woken = core_->take_woken(&core_->ring.back());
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
    typename detail::BroadcastCore<T>::Woken woken;
    {
      const std::scoped_lock lock(core_->mutex);
      core_->closed = true;
      woken = core_->take_woken(nullptr);
    }
    detail::BroadcastCore<T>::wake(std::move(woken));
  }

 private:
  std::shared_ptr<detail::BroadcastCore<T>> core_;
};

}  // namespace varnik::runtime
