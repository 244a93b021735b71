/*
 * Keeps started threads in one mutex-guarded list so that a stop can reach and join them. Each
 * start first clears out threads that have ended. sleep_unless_stopped gives bodies a pause that a
 * stop cuts short.
 */
#include "runtime/plain_threads.hpp"

#include <system_error>

namespace varnik::runtime {

Status PlainThreads::start(std::function<void(std::stop_token)> body) {
  const std::scoped_lock lock(mutex_);
  if (stopped_) return fail("shutting down");
  std::erase_if(threads_, [](Entry& entry) {
    if (!entry.ended->load()) return false;
    entry.thread.join();  // it has ended: returns at once
    return true;
  });
  auto ended = std::make_shared<std::atomic<bool>>(false);
  try {
    threads_.push_back(Entry{std::jthread([body = std::move(body), ended](std::stop_token stop) {
                               body(std::move(stop));
                               ended->store(true);
                             }),
                             ended});
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
  return ok();
}

void PlainThreads::stop() {
  std::vector<Entry> threads;
  {
    const std::scoped_lock lock(mutex_);
    stopped_ = true;
    // Joined outside the lock: a body calling start() or stopped() would otherwise deadlock with
    // the join.
    threads.swap(threads_);
  }
  // All are asked before the first join, so they wind down together.
  for (Entry& entry : threads) entry.thread.request_stop();
  for (Entry& entry : threads) entry.thread.join();
}

bool PlainThreads::stopped() const {
  const std::scoped_lock lock(mutex_);
  return stopped_;
}

bool sleep_unless_stopped(const std::stop_token& stop, std::chrono::milliseconds duration) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  // The predicate stays false, so a spurious wakeup does not end the wait early.
  wake.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace varnik::runtime
