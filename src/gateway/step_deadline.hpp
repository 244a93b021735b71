#pragma once

// The deadline of the step a connection is in (reading a request's head, its body, writing its
// answer): past it the connection's socket is closed, which ends the step's operation with an
// error. Setting a deadline costs a clock read: one timer a connection stays armed and is moved
// only when it fires before the deadline in force (then armed again for it) or when a nearer
// deadline is set. Everything runs on the connection's strand; the timer's handler may outlive
// this object and then does nothing.

#include <chrono>
#include <memory>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "runtime/asio.hpp"

namespace varnik::gateway {

class StepDeadline {
 public:
  // `socket` is closed when a deadline passes, if it is still there.
  StepDeadline(const asio::any_io_executor& strand, std::weak_ptr<asio::ip::tcp::socket> socket);
  ~StepDeadline();
  StepDeadline(const StepDeadline&) = delete;
  StepDeadline& operator=(const StepDeadline&) = delete;

  // The step that begins now ends within `limit`.
  void start(std::chrono::milliseconds limit);
  // The step that begins now has no deadline.
  void clear();

 private:
  struct Shared;
  static void arm(const std::shared_ptr<Shared>& shared);
  static void on_timer(const std::shared_ptr<Shared>& shared, boost::system::error_code error);

  std::shared_ptr<Shared> shared_;
};

}  // namespace varnik::gateway
