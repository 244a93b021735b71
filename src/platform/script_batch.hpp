#pragma once

// The scripts for one page that gather between two turns of the main loop, evaluated as one: a
// burst of command answers and events costs the page one evaluation, not one each (every
// evaluation is a message to the web process, and the page runs hundreds of them back to back
// before it paints again). Each script keeps its order and runs in a try block of its own, so
// one that throws does not keep the ones after it from running. A batch that grows past
// `kFlushBytes` asks to be evaluated at once, so no single evaluation grows without bound.

#include <cstddef>
#include <string>
#include <string_view>

namespace varnik::platform {

class ScriptBatch {
 public:
  static constexpr std::size_t kFlushBytes = 1024 * 1024;

  enum class Added {
    kFirst,     // the first since the last take: the caller schedules the evaluation
    kGathered,  // an evaluation is scheduled already
    kFull,      // the batch is over its size: the caller evaluates it now
  };

  Added add(std::string_view script);

  // The gathered scripts as one script; the batch is empty afterwards.
  std::string take();

  bool empty() const { return text_.empty(); }

 private:
  std::string text_;
};

}  // namespace varnik::platform
