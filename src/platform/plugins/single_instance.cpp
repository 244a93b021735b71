#include "platform/plugins/single_instance.hpp"

#include <memory>

#include "platform/app.hpp"

namespace varnik::platform {

SingleInstancePlugin::~SingleInstancePlugin() = default;

Result<InstanceRole> SingleInstancePlugin::claim(const std::filesystem::path& runtime_dir,
                                                 std::string_view identifier,
                                                 const std::filesystem::path& app_data_dir,
                                                 std::vector<std::string> args, std::string cwd,
                                                 std::chrono::milliseconds wait,
                                                 std::chrono::milliseconds ending_wait) {
  Result<std::unique_ptr<SingleInstance>> claimed =
      SingleInstance::claim(runtime_dir, instance_name(identifier, app_data_dir),
                            InstanceMessage{std::move(args), std::move(cwd)}, wait, ending_wait);
  if (!claimed) return claimed.take_error();
  instance_ = std::move(*claimed);
  return instance_->role();
}

const std::string& SingleInstancePlugin::unanswered_reason() const {
  static const std::string kNone;
  return instance_ ? instance_->unanswered_reason() : kNone;
}

UniqueFd SingleInstancePlugin::take_lock() {
  return instance_ ? instance_->take_lock() : UniqueFd();
}

Status SingleInstancePlugin::start(App& app) {
  if (!instance_ || instance_->role() != InstanceRole::kFirst) return ok();
  // The later launch is answered once the main thread has run the callback: a main thread that
  // hangs leaves it unanswered, as a stopped instance does.
  instance_->serve([&app, callback = callback_](InstanceMessage message, HandOver hand_over) {
    auto pending = std::make_shared<HandOver>(std::move(hand_over));
    app.post_main([&app, callback, message = std::move(message), pending] {
      // One turned away as the program ends is not acted on.
      if (!pending->waiting()) return;
      if (callback) callback(app, message.args, message.cwd);
      pending->taken();
    });
  });
  return ok();
}

void SingleInstancePlugin::program_ending(App& /*app*/) {
  if (instance_) instance_->refuse_hand_overs();
}

}  // namespace varnik::platform
