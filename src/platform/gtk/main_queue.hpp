#pragma once

// The hop onto the GTK main thread: functions posted from any thread run there in the order
// they were posted, on the default main context. The queue owns what waits: a function still
// waiting when the queue closes (the app quits before its turn) is destroyed without running,
// so what it holds is freed, and one posted after that is destroyed at once.

#include <glib.h>

#include <deque>
#include <functional>
#include <mutex>

namespace varnik::platform::gtk {

class MainQueue {
 public:
  MainQueue() = default;
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;
  ~MainQueue();

  // Any thread.
  void post(std::function<void()> fn);
  // Main thread: destroys the waiting functions without running them (and whatever they post
  // while they go); later posts are dropped. Idempotent.
  void close();

 private:
  static gboolean run(gpointer self);

  std::mutex mutex_;
  std::deque<std::function<void()>> waiting_;
  guint source_ = 0;  // the idle source that will run them, while any wait
  bool closed_ = false;
};

}  // namespace varnik::platform::gtk
