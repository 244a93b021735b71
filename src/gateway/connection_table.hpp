#pragma once

// The connections the gateway keeps open, in the order they were accepted, and which of them
// have shown the token (a request that carried it, or a WebSocket session's accepted auth). At
// most a bound are open at once. A connection that comes while every place is taken gets the
// place of the one open longest that has not shown the token, which is closed; only when every
// open connection has shown it does the next one wait. So local programs without the token can
// hold places only until someone else needs one, and never keep a client with the token out.
//
// A place is taken for a connection waiting to be accepted and held to the connection's end
// (RAII); it is an open connection once that is accepted. Its closer (how to close the
// connection from any thread) is set by the connection and may change (a WebSocket session takes
// the socket over); a connection asked to close before its closer is set is closed when it sets
// one. Thread-safe: the listener and every connection's strand use it; no closer runs under the
// table's lock.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace varnik::gateway {

class ConnectionTable {
  struct Core {
    std::mutex mutex;
    // The open connections that have not shown the token and are not closing, oldest first,
    // with their closers.
    std::map<std::uint64_t, std::function<void()>> unproven;
    // The connections asked to close to make room; they no longer count toward the bound.
    std::set<std::uint64_t> closing;
    // The places taken for a connection not accepted yet: they keep their room in the bound,
    // but no connection is open in them.
    std::set<std::uint64_t> waiting;
    std::size_t counted = 0;  // open or waiting, and not closing
    std::uint64_t next_id = 0;
  };

 public:
  class Place {
   public:
    Place(std::shared_ptr<Core> core, std::uint64_t id) : core_(std::move(core)), id_(id) {}
    Place(Place&& other) noexcept : core_(std::move(other.core_)), id_(other.id_) {}
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    Place& operator=(Place&&) = delete;
    ~Place();

    // The connection this place was taken for is accepted: it is open from now on.
    void accepted();
    // How to close this connection; called at most once, from any thread.
    void on_close(std::function<void()> closer);
    // The connection has shown the token: it is never closed to make room.
    void shown_token();

   private:
    std::shared_ptr<Core> core_;
    std::uint64_t id_;
  };

  // A place for a connection waiting to be accepted, with at most `most` open: a free one, or
  // that of the connection open longest without the token, which is asked to close; none when
  // every open connection has shown the token.
  std::optional<Place> take(std::size_t most);

  // The connections open now, those closing included (a place whose connection is not accepted
  // yet is none).
  std::size_t size() const;

 private:
  std::shared_ptr<Core> core_ = std::make_shared<Core>();
};

}  // namespace varnik::gateway
