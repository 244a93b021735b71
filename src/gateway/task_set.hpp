#pragma once

// The gateway's live tasks (the server, its connections and sessions, the queue worker and the
// round-trip timers). Each task holds a ticket while it runs, with a closer that makes it end
// soon: closing its socket, acceptor or timer on the task's own executor. `stop` runs every
// closer once and refuses new tickets; `wait_idle` waits until the last ticket is gone.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include "runtime/asio.hpp"

namespace varnik::gateway {

class TaskSet {
  struct Core {
    std::mutex mutex;
    std::condition_variable idle;
    std::map<std::uint64_t, std::function<void()>> closers;
    std::uint64_t next_id = 0;
    bool stopping = false;
  };

 public:
  class Ticket {
   public:
    Ticket(std::shared_ptr<Core> core, std::uint64_t id) : core_(std::move(core)), id_(id) {}
    Ticket(Ticket&& other) noexcept : core_(std::move(other.core_)), id_(other.id_) {}
    Ticket& operator=(Ticket&&) = delete;
    Ticket(const Ticket&) = delete;
    ~Ticket() {
      if (!core_) return;
      std::function<void()> closer;  // destroyed outside the lock
      const std::scoped_lock lock(core_->mutex);
      if (const auto it = core_->closers.find(id_); it != core_->closers.end()) {
        closer = std::move(it->second);
        core_->closers.erase(it);
      }
      if (core_->closers.empty()) core_->idle.notify_all();
    }

   private:
    std::shared_ptr<Core> core_;
    std::uint64_t id_;
  };

  // A ticket for a task that `closer` can end; none once the set is stopping (the task should
  // then not start at all).
  std::optional<Ticket> enter(std::function<void()> closer) {
    const std::scoped_lock lock(core_->mutex);
    if (core_->stopping) return std::nullopt;
    const std::uint64_t id = core_->next_id++;
    core_->closers.emplace(id, std::move(closer));
    return Ticket(core_, id);
  }

  // Refuses new tickets and asks every live task to end.
  void stop() {
    std::vector<std::function<void()>> closers;
    {
      const std::scoped_lock lock(core_->mutex);
      core_->stopping = true;
      for (auto& [id, closer] : core_->closers) closers.push_back(closer);
    }
    for (auto& closer : closers) {
      if (closer) closer();
    }
  }

  bool stopping() const {
    const std::scoped_lock lock(core_->mutex);
    return core_->stopping;
  }
  std::size_t size() const {
    const std::scoped_lock lock(core_->mutex);
    return core_->closers.size();
  }

  // Waits until no task holds a ticket, at most `bound`; true when none is left.
  bool wait_idle(std::chrono::milliseconds bound) const {
    std::unique_lock lock(core_->mutex);
    return core_->idle.wait_for(lock, bound, [&] { return core_->closers.empty(); });
  }

 private:
  std::shared_ptr<Core> core_ = std::make_shared<Core>();
};

// The strand of one gateway task (a connection, a session, the send-queue worker). It holds the
// io_context's own executor, so an any_io_executor keeps it in place: copying the executor (as
// every completion does) allocates nothing, and running a handler goes through one type-erased
// dispatch instead of two.
using TaskStrand = asio::strand<asio::io_context::executor_type>;

// A closer that runs `close(*target)` on `executor`, provided the task still owns `target`
// by then (the task drops its last reference on the same executor, so the two never overlap).
// A strand over an any_io_executor is kept as its own type: an any_io_executor holding one is a
// shared target, which Boost 1.81 does not count right when it is moved. (The gateway's own
// strands hold the io_context's executor and sit in place in an any_io_executor.)
template <class T, class Fn>
std::function<void()> close_on(const asio::any_io_executor& executor,
                               const std::shared_ptr<T>& target, Fn close) {
  auto run = [weak = std::weak_ptr<T>(target), close]() {
    if (auto owned = weak.lock()) close(*owned);
  };
  if (const auto* strand = executor.target<asio::strand<asio::any_io_executor>>()) {
    return [strand = *strand, run]() { asio::post(strand, run); };
  }
  return [executor, run]() { asio::post(executor, run); };
}

}  // namespace varnik::gateway
