#pragma once

// The dialog plug-in: "save" {title?, defaultPath?, filters?: [{name, extensions}]} shows the
// system's save dialog and answers the chosen path, or null when cancelled. Every chosen path
// joins the save scope, the only paths the fs plug-in writes.

#include <memory>

#include "platform/dialog.hpp"
#include "platform/plugin.hpp"
#include "platform/save_scope.hpp"

namespace varnik::platform {

// Reads the page's save options; `defaultPath` may be a bare file name or a full path.
Result<SaveDialogOptions> read_save_dialog_options(const nlohmann::json& args);

class DialogPlugin final : public Plugin {
 public:
  explicit DialogPlugin(std::shared_ptr<SaveScope> scope) : scope_(std::move(scope)) {}
  std::string_view name() const override { return "dialog"; }
  void call(App& app, std::string_view operation, const nlohmann::json& args,
            std::string_view window_label, Reply reply) override;

 private:
  std::shared_ptr<SaveScope> scope_;
};

}  // namespace varnik::platform
