#pragma once

// A one-shot reply slot: one value from the sending half to the receiving half. `send` reports
// whether the value could be delivered (false once the receiver is gone or a value was sent);
// dropping the sender without sending wakes the receiver with none.

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "runtime/waiter.hpp"

namespace varnik::runtime {

namespace detail {
template <class T>
struct OneShotCore {
  std::mutex mutex;
  std::optional<T> value;
  bool sent = false;
  bool sender_alive = true;
  bool receiver_alive = true;
  std::shared_ptr<Waiter> waiter;

  void wake() {
    if (!waiter) return;
    if (auto parked = waiter->finish()) parked->complete(true);
    waiter.reset();
  }
};
}  // namespace detail

template <class T>
class OneShotSender {
 public:
  OneShotSender() = default;
  explicit OneShotSender(std::shared_ptr<detail::OneShotCore<T>> core) : core_(std::move(core)) {}
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&& other) noexcept {
    if (this != &other) {
      drop();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  ~OneShotSender() { drop(); }

  // Delivers `value`; false when the receiver is gone or a value was already sent.
  bool send(T value) {
    if (!core_) return false;
    const std::scoped_lock lock(core_->mutex);
    if (core_->sent || !core_->receiver_alive) return false;
    core_->value.emplace(std::move(value));
    core_->sent = true;
    core_->wake();
    return true;
  }
  // Whether someone still waits for the value.
  bool receiver_alive() const {
    if (!core_) return false;
    const std::scoped_lock lock(core_->mutex);
    return core_->receiver_alive;
  }

 private:
  void drop() {
    if (!core_) return;
    const std::scoped_lock lock(core_->mutex);
    core_->sender_alive = false;
    core_->wake();
  }
  std::shared_ptr<detail::OneShotCore<T>> core_;
};

template <class T>
class OneShotReceiver {
 public:
  OneShotReceiver() = default;
  explicit OneShotReceiver(std::shared_ptr<detail::OneShotCore<T>> core) : core_(std::move(core)) {}
  OneShotReceiver(OneShotReceiver&&) noexcept = default;
  OneShotReceiver& operator=(OneShotReceiver&& other) noexcept {
    if (this != &other) {
      drop();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  ~OneShotReceiver() { drop(); }

  // The value, waiting for it; none when the sender was dropped without sending (or the wait
  // was cancelled).
  asio::awaitable<std::optional<T>> receive() {
    if (!core_) co_return std::nullopt;
    auto waiter = std::make_shared<detail::Waiter>();
    auto* core = core_.get();
    auto enlist = [&] {
      if (core->value || !core->sender_alive) return false;
      core->waiter = waiter;
      return true;
    };
    auto delist = [core = core_] { core->waiter.reset(); };
    co_await detail::park(core_, waiter, enlist, delist);
    const std::scoped_lock lock(core_->mutex);
    std::optional<T> out = std::move(core_->value);
    core_->value.reset();
    co_return out;
  }

 private:
  void drop() {
    if (!core_) return;
    const std::scoped_lock lock(core_->mutex);
    core_->receiver_alive = false;
    core_->value.reset();
  }
  std::shared_ptr<detail::OneShotCore<T>> core_;
};

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> one_shot() {
  auto core = std::make_shared<detail::OneShotCore<T>>();
  return {OneShotSender<T>(core), OneShotReceiver<T>(core)};
}

}  // namespace varnik::runtime
