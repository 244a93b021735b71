#include "runtime/runtime.hpp"

namespace varnik::runtime {

Runtime::Runtime(std::size_t workers, std::size_t blocking_threads)
    : work_(asio::make_work_guard(io_)), blocking_(blocking_threads) {
  workers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) {
    workers_.emplace_back([this] { io_.run(); });
  }
}

Runtime::~Runtime() {
  shutdown();
}

void Runtime::shutdown() {
  if (stopped_) return;
  stopped_ = true;
  work_.reset();
  io_.stop();
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  blocking_.stop();
  blocking_.join();
  store_.stop();
  store_.join();
  // A pool job that goes hands its coroutine's frames to the io_context to be destroyed there,
  // so the pools drop theirs first.
  blocking_.drop_waiting_work();
  store_.drop_waiting_work();
  io_.drop_waiting_work();
}

}  // namespace varnik::runtime
