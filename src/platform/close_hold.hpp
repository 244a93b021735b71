#pragma once

// A page that holds its window's closes. While the page holds them, a close request is first
// handed to the page as the event `varnik://close-requested`, so that the page can finish what
// must outlive it (a room's leave request); the close waits until the page finishes it. A page
// that never finishes does not keep its window: a second close request while one waits goes
// on at once. A page that goes away (reload, navigation) lets go of its hold.

#include <string_view>

namespace varnik::platform {

class Window;

inline constexpr std::string_view kCloseRequestedEvent = "varnik://close-requested";

class CloseHold {
 public:
  void set_held(bool held) { held_ = held; }
  bool held() const { return held_; }

  // A close request of `window`: true when the page takes it (the event went to the page and
  // the close waits for finish()); false when the close goes on now.
  bool take(Window& window);
  // The page is done: true when a close request was waiting (the caller lets it go on).
  bool finish();
  // The page went away: no hold and nothing waiting.
  void page_gone();

 private:
  bool held_ = false;
  bool waiting_ = false;
};

}  // namespace varnik::platform
