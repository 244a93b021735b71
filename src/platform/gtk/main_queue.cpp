#include "platform/gtk/main_queue.hpp"

#include <exception>
#include <utility>

#include "log/log.hpp"

namespace varnik::platform::gtk {

MainQueue::~MainQueue() {
  close();
}

void MainQueue::post(std::function<void()> fn) {
  std::function<void()> dropped;  // destroyed after the lock is let go: it may post again
  {
    const std::scoped_lock lock(mutex_);
    if (closed_) {
      dropped = std::move(fn);
    } else {
      waiting_.push_back(std::move(fn));
      if (source_ == 0) {
        source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::run, this, nullptr);
      }
    }
  }
}

gboolean MainQueue::run(gpointer data) {
  auto* self = static_cast<MainQueue*>(data);
  std::deque<std::function<void()>> batch;
  {
    const std::scoped_lock lock(self->mutex_);
    batch.swap(self->waiting_);
    self->source_ = 0;  // what is posted from here on gets a turn of its own
  }
  for (std::function<void()>& fn : batch) {
    try {
      fn();
    } catch (const std::exception& error) {
      log::error(log::kShell, "主线程任务异常", {{"error", error.what()}});
    } catch (...) {
      log::error(log::kShell, "主线程任务异常");
    }
    fn = nullptr;  // what it holds goes now, before the next one runs
  }
  return G_SOURCE_REMOVE;
}

void MainQueue::close() {
  std::deque<std::function<void()>> dropped;  // destroyed after the lock is let go
  const std::scoped_lock lock(mutex_);
  closed_ = true;
  if (source_ != 0) g_source_remove(source_);
  source_ = 0;
  dropped.swap(waiting_);
}

}  // namespace varnik::platform::gtk
