#pragma once

// The single-instance plug-in: before any window exists the backend lets it claim the
// instance; a later launch hands its arguments and working folder to the running one and
// ends, and the running one calls the callback with them on the main thread.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/plugin.hpp"
#include "platform/single_instance.hpp"
#include "runtime/result.hpp"

namespace varnik::platform {

class SingleInstancePlugin final : public Plugin {
 public:
  using Callback =
      std::function<void(App&, const std::vector<std::string>& args, const std::string& cwd)>;

  explicit SingleInstancePlugin(Callback callback) : callback_(std::move(callback)) {}
  ~SingleInstancePlugin() override;

  std::string_view name() const override { return "single-instance"; }

  // Claims the instance named after `identifier` and `app_data_dir` in `runtime_dir`, handing
  // `args` and `cwd` to the running instance when there is one (see InstanceRole: a launch
  // that is not kFirst ends; unanswered_reason() tells why a hand-over failed).
  Result<InstanceRole> claim(const std::filesystem::path& runtime_dir, std::string_view identifier,
                             const std::filesystem::path& app_data_dir,
                             std::vector<std::string> args, std::string cwd,
                             std::chrono::milliseconds wait = kHandOverWait,
                             std::chrono::milliseconds ending_wait = kEndingHolderWait);
  const std::string& unanswered_reason() const;
  // After a kFirst claim: the instance's lock, for the caller to hold until everything that uses
  // the data folder has gone. The plug-in's listener still stops with the plug-in, so a launch
  // during the rest of the shut-down waits for the lock instead of handing over to an instance
  // that is ending.
  UniqueFd take_lock();

  // Starts taking later launches (their callbacks run on the main thread).
  Status start(App& app) override;
  // The program is ending: later launches, and those whose hand-over waits for the main thread,
  // are turned away at once, and wait for the lock instead.
  void program_ending(App& app) override;

 private:
  Callback callback_;
  std::unique_ptr<SingleInstance> instance_;
};

}  // namespace varnik::platform
