#pragma once

// What gathers for one page between two turns of the main loop, handed over together: a burst of
// command answers and events costs the page one call of its bridge's delivery function, not one
// evaluation each (every hand-over is a message to the web process, and the page runs hundreds of
// them back to back before it paints again). The page bridge's deliveries (answers and events,
// each a JSON text) gather into runs, each run one JSON array that the page parses as data, so
// the engine compiles no program for them; a script (`Window::eval`) ends the run before it and
// is evaluated on its own, so everything keeps its order. A batch that grows past `kFlushBytes`
// asks to be handed over at once, so no single hand-over grows without bound.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace varnik::platform {

class PageBatch {
 public:
  static constexpr std::size_t kFlushBytes = 1024 * 1024;

  enum class Added {
    kFirst,     // the first since the last take: the caller schedules the hand-over
    kGathered,  // a hand-over is scheduled already
    kFull,      // the batch is over its size: the caller hands it over now
  };

  struct Part {
    enum class Kind {
      kDeliveries,  // `text` is a JSON array of deliveries, in order
      kScript,      // `text` is a script
    };
    Kind kind;
    std::string text;

    bool operator==(const Part&) const = default;
  };

  // One delivery: a JSON value's text (see page_bridge.hpp).
  Added add_delivery(std::string_view item);
  Added add_script(std::string_view script);

  // The gathered parts in order; the batch is empty afterwards.
  std::vector<Part> take();

  bool empty() const { return parts_.empty(); }

 private:
  Added added(bool first) const;

  std::vector<Part> parts_;  // a deliveries part's closing bracket is added by take()
  std::size_t bytes_ = 0;
};

}  // namespace varnik::platform
