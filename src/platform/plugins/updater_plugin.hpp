#pragma once

// The updater plug-in: "check" answers null or {version, currentVersion, date, body};
// "download_and_install" installs the update found by the last check (checking first when
// none was made) and answers null.

#include <memory>
#include <optional>
#include <string>

#include "platform/config.hpp"
#include "platform/plugin.hpp"
#include "platform/plugins/updater_http.hpp"
#include "platform/plugins/updater_installer.hpp"

namespace varnik::platform {

struct UpdaterPluginOptions {
  // Defaults: the application's updater settings and version, this build's target, the
  // asynchronous HTTP client, and replacing the running executable.
  std::optional<UpdaterConfig> config;
  std::optional<std::string> current_version;
  std::optional<std::string> target;
  std::shared_ptr<UpdateHttp> http;
  std::shared_ptr<UpdateInstaller> installer;
};

class UpdaterPlugin final : public Plugin {
 public:
  UpdaterPlugin();
  explicit UpdaterPlugin(UpdaterPluginOptions options);
  ~UpdaterPlugin() override;

  std::string_view name() const override { return "updater"; }
  Status start(App& app) override;
  void call(App& app, std::string_view operation, const nlohmann::json& args,
            std::string_view window_label, Reply reply) override;

  struct Shared;

 private:
  UpdaterPluginOptions options_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace varnik::platform
