#include "main/run_app.hpp"

#include <cstdlib>
#include <memory>

#include "gateway/settings.hpp"
#include "log/log.hpp"
#include "main/command_list.hpp"
#include "main/descriptor_limit.hpp"
#include "main/setup.hpp"
#include "platform/app.hpp"
#include "platform/gtk/gtk_app.hpp"
#include "platform/plugins/dialog_plugin.hpp"
#include "platform/plugins/fs_plugin.hpp"
#include "platform/plugins/http_plugin.hpp"
#include "platform/plugins/notification_plugin.hpp"
#include "platform/plugins/process_plugin.hpp"
#include "platform/plugins/registered_only.hpp"
#include "platform/plugins/single_instance.hpp"
#include "platform/plugins/updater_plugin.hpp"
#include "platform/save_scope.hpp"
#include "runtime/runtime.hpp"

namespace varnik::shell {
namespace {

platform::Config runtime_config() {
  platform::Config config = platform::builtin_config();
  // The build setting is the one source of the gateway's default token; the pages get it here.
  config.gateway_default_token = std::string(gateway::default_gateway_token());
  // Tests and local runs point the program at a chat service of their own.
  if (const char* api_base = std::getenv("VARNIK_API_BASE"); api_base && *api_base) {
    config.api_base = api_base;
  }
  // ... and at an update server of their own; offers are still verified with the built-in key.
  if (const char* endpoint = std::getenv("VARNIK_UPDATER_ENDPOINT"); endpoint && *endpoint) {
    config.updater.endpoint = endpoint;
  }
  return config;
}

}  // namespace

int run_app(int argc, char** argv) {
  log::info(log::kShell, "开始启动应用...");
  raise_descriptor_limit();

  runtime::Runtime runtime;
  auto table = std::make_shared<const platform::CommandTable>(commands::build_command_table());

  // The paths the save dialog returned: the only ones the fs plug-in writes.
  auto save_scope = std::make_shared<platform::SaveScope>();
  platform::Builder builder;
  builder.plugin(std::make_unique<platform::UpdaterPlugin>())
      .plugin(std::make_unique<platform::ProcessPlugin>())
      .plugin(std::make_unique<platform::HttpPlugin>())
      .plugin(std::make_unique<platform::RegisteredOnlyPlugin>("shell"))
      .plugin(std::make_unique<platform::DialogPlugin>(save_scope))
      .plugin(std::make_unique<platform::FsPlugin>(save_scope))
      .plugin(std::make_unique<platform::RegisteredOnlyPlugin>("screenshots"))
      .plugin(std::make_unique<platform::SingleInstancePlugin>(on_second_instance))
      .plugin(std::make_unique<platform::NotificationPlugin>());
  builder.invoke_handler([table](platform::App& app, platform::Invocation invocation) {
    return table->dispatch(app, std::move(invocation));
  });
  builder.setup([save_scope](platform::App& app) {
    // The file download asks the same scope as the fs plug-in.
    app.states().manage(platform::kSaveScopeKey, save_scope);
    return setup_app(app);
  });

  Result<int> code =
      platform::gtk::run(std::move(builder).take(), runtime_config(), runtime, argc, argv);
  runtime.shutdown();
  if (!code) {
    log::error(log::kShell, "error while running Varnik application: " + code.error());
    return 1;
  }
  return *code;
}

}  // namespace varnik::shell
