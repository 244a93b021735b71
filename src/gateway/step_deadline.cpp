#include "gateway/step_deadline.hpp"

#include <utility>

namespace varnik::gateway {

using Clock = asio::steady_timer::clock_type;

struct StepDeadline::Shared {
  Shared(const asio::any_io_executor& strand, std::weak_ptr<asio::ip::tcp::socket> closes)
      : timer(strand), socket(std::move(closes)) {}

  asio::steady_timer timer;
  std::weak_ptr<asio::ip::tcp::socket> socket;
  Clock::time_point due = Clock::time_point::max();        // the step's deadline
  Clock::time_point armed_for = Clock::time_point::max();  // when the timer fires (max: never)
};

void StepDeadline::on_timer(const std::shared_ptr<Shared>& shared,
                            boost::system::error_code error) {
  if (error) return;  // moved (a newer wait runs) or the connection has ended
  shared->armed_for = Clock::time_point::max();
  if (shared->due == Clock::time_point::max()) return;  // no deadline now; the next one arms
  if (shared->due > Clock::now()) {
    arm(shared);  // the deadline moved on since the timer was set
    return;
  }
  if (const auto socket = shared->socket.lock()) {
    boost::system::error_code ignored;
    socket->shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket->close(ignored);
  }
}

void StepDeadline::arm(const std::shared_ptr<Shared>& shared) {
  shared->armed_for = shared->due;
  shared->timer.expires_at(shared->due);  // a wait still pending ends as cancelled
  shared->timer.async_wait([shared](boost::system::error_code error) { on_timer(shared, error); });
}

StepDeadline::StepDeadline(const asio::any_io_executor& strand,
                           std::weak_ptr<asio::ip::tcp::socket> socket)
    : shared_(std::make_shared<Shared>(strand, std::move(socket))) {}

StepDeadline::~StepDeadline() {
  shared_->due = Clock::time_point::max();
  shared_->timer.cancel();
}

void StepDeadline::start(std::chrono::milliseconds limit) {
  shared_->due = Clock::now() + limit;
  if (shared_->due < shared_->armed_for) arm(shared_);
}

void StepDeadline::clear() {
  shared_->due = Clock::time_point::max();
}

}  // namespace varnik::gateway
