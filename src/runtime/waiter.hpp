#pragma once

// The parking place shared by BoundedQueue, OneShot and Broadcast: a coroutine that has to wait
// leaves its completion handler in a Waiter that sits in the primitive's own list, under the
// primitive's own mutex. Whoever changes the state wakes it (the handler is posted to the
// coroutine's executor, never run inline), and a cancellation of the awaiting operation takes
// the waiter out of its list under the same mutex, so a value is either handed over or not.

#include <memory>
#include <mutex>
#include <utility>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_type.hpp>

#include "runtime/asio.hpp"

namespace varnik::runtime::detail {

class ParkedHandler {
 public:
  virtual ~ParkedHandler() = default;
  // Posts the handler to its executor with `woken` (false: the wait was cancelled).
  virtual void complete(bool woken) = 0;
};

template <class Handler>
class ParkedHandlerOf final : public ParkedHandler {
 public:
  explicit ParkedHandlerOf(Handler handler) : handler_(std::move(handler)) {}
  void complete(bool woken) override {
    auto executor = asio::get_associated_executor(handler_);
    asio::post(executor,
               [handler = std::move(handler_), woken]() mutable { std::move(handler)(woken); });
  }

 private:
  Handler handler_;
};

// One parked coroutine. Every field is guarded by the owning primitive's mutex.
class Waiter {
 public:
  // The handler to complete, once; null when the waiter was already finished.
  std::unique_ptr<ParkedHandler> finish() {
    if (done_) return nullptr;
    done_ = true;
    return std::move(handler_);
  }
  bool done() const { return done_; }
  void hold(std::unique_ptr<ParkedHandler> handler) { handler_ = std::move(handler); }

 private:
  bool done_ = false;
  std::unique_ptr<ParkedHandler> handler_;
};

// Waits on `waiter`. Under `core->mutex`, `enlist()` either finishes the operation at once
// (returns false: the coroutine resumes with true) or puts the waiter into its list (returns
// true). On cancellation `delist()` runs under the mutex while the waiter is still listed, and
// the coroutine resumes with false. `delist` is kept by value and may outlive the coroutine.
template <class Core, class W, class Enlist, class Delist>
asio::awaitable<bool> park(std::shared_ptr<Core> core, std::shared_ptr<W> waiter, Enlist enlist,
                           Delist delist) {
  // Not a coroutine itself: the initiation object below holds its own copies.
  return asio::async_initiate<decltype(asio::use_awaitable), void(bool)>(
      [core = std::move(core), waiter = std::move(waiter), enlist = std::move(enlist),
       delist = std::move(delist)](auto handler) mutable {
        auto slot = asio::get_associated_cancellation_slot(handler);
        const std::scoped_lock lock(core->mutex);
        waiter->hold(std::make_unique<ParkedHandlerOf<decltype(handler)>>(std::move(handler)));
        if (!enlist()) {
          if (auto parked = waiter->finish()) parked->complete(true);
          return;
        }
        if (slot.is_connected()) {
          slot.assign([core, waiter, delist](asio::cancellation_type type) mutable {
            if (type == asio::cancellation_type::none) return;
            const std::scoped_lock cancel_lock(core->mutex);
            if (waiter->done()) return;
            delist();
            if (auto parked = waiter->finish()) parked->complete(false);
          });
        }
      },
      asio::use_awaitable);
}

}  // namespace varnik::runtime::detail
