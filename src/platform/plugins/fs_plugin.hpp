#pragma once

// The fs plug-in: "write_file" {path, data: base64} writes the bytes to `path`, which must be
// a path the save dialog returned in this process; any other path is refused.

#include <memory>

#include "platform/plugin.hpp"
#include "platform/save_scope.hpp"

namespace varnik::platform {

class FsPlugin final : public Plugin {
 public:
  explicit FsPlugin(std::shared_ptr<SaveScope> scope) : scope_(std::move(scope)) {}
  std::string_view name() const override { return "fs"; }
  void call(App& app, std::string_view operation, const nlohmann::json& args,
            std::string_view window_label, Reply reply) override;

 private:
  std::shared_ptr<SaveScope> scope_;
};

}  // namespace varnik::platform
