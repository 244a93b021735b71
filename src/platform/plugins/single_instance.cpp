#include "platform/plugins/single_instance.hpp"

#include "platform/app.hpp"

namespace varnik::platform {

SingleInstancePlugin::~SingleInstancePlugin() = default;

Result<bool> SingleInstancePlugin::claim(const std::filesystem::path& runtime_dir,
                                         std::string_view identifier,
                                         const std::filesystem::path& app_data_dir,
                                         std::vector<std::string> args, std::string cwd) {
  Result<std::unique_ptr<SingleInstance>> claimed =
      SingleInstance::claim(runtime_dir, instance_name(identifier, app_data_dir),
                            InstanceMessage{std::move(args), std::move(cwd)});
  if (!claimed) return claimed.take_error();
  if ((*claimed)->forwarded()) return false;
  instance_ = std::move(*claimed);
  return true;
}

Status SingleInstancePlugin::start(App& app) {
  if (!instance_) return ok();
  instance_->serve([&app, callback = callback_](InstanceMessage message) {
    app.post_main([&app, callback, message = std::move(message)] {
      if (callback) callback(app, message.args, message.cwd);
    });
  });
  return ok();
}

}  // namespace varnik::platform
