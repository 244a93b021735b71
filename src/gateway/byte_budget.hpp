#pragma once

// The bytes the gateway holds for connections that have not shown the token: the bodies it must
// read before it can tell their answer (a text send's JSON, whose faults are answered before the
// token check) and a WebSocket session's messages before its first accepted auth. One count for
// all of them, kept under a bound: a share is taken before its bytes are read and given back
// when they are dropped (RAII); what the bound cannot cover is refused at once, never waited
// for, so no local program without the token can make the gateway hold more than the bound.
// Thread-safe.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>

namespace varnik::gateway {

class ByteBudget {
  using Count = std::atomic<std::size_t>;

 public:
  class Share {
   public:
    Share(std::shared_ptr<Count> held, std::size_t bytes) : held_(std::move(held)), bytes_(bytes) {}
    Share(Share&& other) noexcept : held_(std::move(other.held_)), bytes_(other.bytes_) {}
    Share& operator=(Share&& other) noexcept {
      if (this == &other) return *this;
      Share given_back(std::move(*this));
      held_ = std::move(other.held_);
      bytes_ = other.bytes_;
      return *this;
    }
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;
    ~Share() {
      if (held_) *held_ -= bytes_;
    }

   private:
    std::shared_ptr<Count> held_;
    std::size_t bytes_;
  };

  // A share of `bytes`, unless the shares held already and it would pass `bound`.
  std::optional<Share> take(std::size_t bytes, std::size_t bound) {
    std::size_t held = held_->load();
    do {
      if (bytes > bound || held > bound - bytes) return std::nullopt;
    } while (!held_->compare_exchange_weak(held, held + bytes));
    return Share(held_, bytes);
  }

  // The bytes held by all shares now.
  std::size_t held() const { return held_->load(); }

 private:
  std::shared_ptr<Count> held_ = std::make_shared<Count>(0);
};

}  // namespace varnik::gateway
