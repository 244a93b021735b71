#pragma once

// A memory-backend application with a given set of plug-ins, and calls of their operations
// as a window's page makes them.

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/memory/memory_app.hpp"
#include "plugins/minisign_tool.hpp"

namespace varnik::test {

class PluginHarness {
 public:
  explicit PluginHarness(std::vector<std::unique_ptr<platform::Plugin>> plugins,
                         platform::Config config = platform::builtin_config())
      : app_(std::move(config), runtime_, data_.path()) {
    platform::AppParts parts;
    parts.plugins = std::move(plugins);
    started_ = app_.start(std::move(parts));
  }

  platform::memory::MemoryApp& app() { return app_; }
  const Status& started() const { return started_; }

  // The one answer of `plugin`.`operation` called from window `label`'s page, or none when
  // no answer came within the time-out.
  std::optional<platform::memory::PageAnswer> call(
      const std::string& plugin, const std::string& operation,
      nlohmann::json args = nlohmann::json::object(), const std::string& label = "main",
      std::chrono::seconds timeout = std::chrono::seconds(30)) {
    auto promise = std::make_shared<std::promise<platform::memory::PageAnswer>>();
    auto future = promise->get_future();
    app_.post_main([this, promise, plugin, operation, args, label] {
      platform::Reply reply(
          [promise](bool ok, nlohmann::json value) {
            promise->set_value(platform::memory::PageAnswer{ok, std::move(value)});
          },
          "dropped without an answer");
      platform::Plugin* target = app_.plugin(plugin);
      if (target == nullptr) {
        reply.reject("no plug-in " + plugin);
        return;
      }
      target->call(app_, operation, args, label, std::move(reply));
    });
    if (future.wait_for(timeout) != std::future_status::ready) return std::nullopt;
    return future.get();
  }

 private:
  TempDir data_;
  runtime::Runtime runtime_;
  platform::memory::MemoryApp app_;
  Status started_;
};

}  // namespace varnik::test
