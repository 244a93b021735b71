#pragma once

// A bounded multi-producer queue for coroutines. `push` waits while `capacity` items are
// queued; waiting producers are let in strictly in the order they arrived. A push whose
// awaiting operation is cancelled while it waits leaves nothing behind. `close` wakes every
// waiter: producers learn that the queue is closed, consumers drain what is left and then get
// none.

#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "runtime/waiter.hpp"

namespace varnik::runtime {

enum class PushStatus { Ok, Closed, Cancelled };

template <class T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity) : core_(std::make_shared<Core>(capacity)) {}

  // Puts `item` at the back, waiting for room while the queue is full.
  asio::awaitable<PushStatus> push(T item) {
    auto waiter = std::make_shared<Producer>();
    waiter->item.emplace(std::move(item));
    Core* core = core_.get();
    auto enlist = [&] {
      if (core->closed) {
        waiter->status = PushStatus::Closed;
        return false;
      }
      if (core->producers.empty() && core->items.size() < core->capacity) {
        core->accept(std::move(*waiter->item));
        waiter->status = PushStatus::Ok;
        return false;
      }
      core->producers.push_back(waiter);
      return true;
    };
    auto delist = [core = core_, waiter] { core->forget(core->producers, waiter); };
    const bool woken = co_await detail::park(core_, waiter, enlist, delist);
    co_return woken ? waiter->status : PushStatus::Cancelled;
  }

  // The front item, waiting while the queue is empty; none once it is closed and drained
  // (or when the wait is cancelled).
  asio::awaitable<std::optional<T>> pop() {
    auto waiter = std::make_shared<Consumer>();
    Core* core = core_.get();
    auto enlist = [&] {
      if (!core->items.empty()) {
        waiter->item.emplace(std::move(core->items.front()));
        core->items.pop_front();
        core->refill();
        return false;
      }
      if (core->closed) return false;
      core->consumers.push_back(waiter);
      return true;
    };
    auto delist = [core = core_, waiter] { core->forget(core->consumers, waiter); };
    co_await detail::park(core_, waiter, enlist, delist);
    co_return std::move(waiter->item);
  }

  void close() {
    const std::scoped_lock lock(core_->mutex);
    core_->closed = true;
    for (auto& producer : core_->producers) {
      producer->status = PushStatus::Closed;
      if (auto parked = producer->finish()) parked->complete(true);
    }
    core_->producers.clear();
    for (auto& consumer : core_->consumers) {
      if (auto parked = consumer->finish()) parked->complete(true);
    }
    core_->consumers.clear();
  }

  std::size_t capacity() const { return core_->capacity; }
  std::size_t size() const {
    const std::scoped_lock lock(core_->mutex);
    return core_->items.size();
  }
  std::size_t waiting_producers() const {
    const std::scoped_lock lock(core_->mutex);
    return core_->producers.size();
  }
  bool closed() const {
    const std::scoped_lock lock(core_->mutex);
    return core_->closed;
  }

 private:
  struct Producer : detail::Waiter {
    std::optional<T> item;
    PushStatus status = PushStatus::Cancelled;
  };
  struct Consumer : detail::Waiter {
    std::optional<T> item;
  };
  struct Core {
    explicit Core(std::size_t cap) : capacity(std::max<std::size_t>(cap, 1)) {}

    // A new item: straight to a waiting consumer, else to the back.
    void accept(T item) {
      while (!consumers.empty()) {
        auto consumer = std::move(consumers.front());
        consumers.pop_front();
        if (auto parked = consumer->finish()) {
          consumer->item.emplace(std::move(item));
          parked->complete(true);
          return;
        }
      }
      items.push_back(std::move(item));
    }
    // Lets waiting producers in, oldest first, while there is room.
    void refill() {
      while (!producers.empty() && items.size() < capacity) {
        auto producer = std::move(producers.front());
        producers.pop_front();
        if (auto parked = producer->finish()) {
          items.push_back(std::move(*producer->item));
          producer->status = PushStatus::Ok;
          parked->complete(true);
        }
      }
    }
    template <class W>
    static void forget(std::deque<std::shared_ptr<W>>& list, const std::shared_ptr<W>& waiter) {
      list.erase(std::remove(list.begin(), list.end(), waiter), list.end());
    }

    mutable std::mutex mutex;
    const std::size_t capacity;
    std::deque<T> items;
    std::deque<std::shared_ptr<Producer>> producers;
    std::deque<std::shared_ptr<Consumer>> consumers;
    bool closed = false;
  };

  std::shared_ptr<Core> core_;
};

}  // namespace varnik::runtime
