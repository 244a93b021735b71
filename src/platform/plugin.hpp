#pragma once

// A plug-in of the framework: a named set of operations that pages call as
// "<plugin>:<operation>" once the calling window's capability grants it.

#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/invocation.hpp"
#include "runtime/result.hpp"

namespace varnik::platform {

class App;

class Plugin {
 public:
  virtual ~Plugin() = default;
  // "updater", "process", "http", "shell", "dialog", "fs", "screenshots", "single-instance",
  // "notification".
  virtual std::string_view name() const = 0;
  // Runs once on the main thread when the application starts, before the set-up step.
  virtual Status start(App& /*app*/) { return ok(); }
  // Runs on the main thread when the program starts to end (an exit is asked for) and again
  // when the main loop is over, before the work still in flight is waited for and the plug-ins
  // go: a plug-in stops taking work from outside the program (a second call changes nothing).
  // After an exit is asked for, the main loop may still run what was queued for it.
  virtual void program_ending(App& /*app*/) {}
  // A page's call of one operation, already allowed by the capability. Runs on the main
  // thread; it answers through `reply`, at once or later from any thread.
  virtual void call(App& app, std::string_view operation, const nlohmann::json& args,
                    std::string_view window_label, Reply reply);
};

}  // namespace varnik::platform
