#include "platform/close_hold.hpp"

#include <nlohmann/json.hpp>

#include "platform/page_bridge.hpp"
#include "platform/window.hpp"

namespace varnik::platform {

bool CloseHold::take(Window& window) {
  if (!held_) return false;
  if (waiting_) {
    // Asked again while the page is still at it: the user means it.
    waiting_ = false;
    return false;
  }
  if (!window.deliver(event_item(kCloseRequestedEvent, nlohmann::ordered_json::object()))) {
    return false;
  }
  waiting_ = true;
  return true;
}

bool CloseHold::finish() {
  const bool was_waiting = waiting_;
  waiting_ = false;
  return was_waiting;
}

void CloseHold::page_gone() {
  held_ = false;
  waiting_ = false;
}

}  // namespace varnik::platform
