#pragma once

// Self-update: asks the update server whether a later version exists, downloads it, checks
// its minisign signature against the configured public key and only then installs it.

#include <memory>
#include <optional>
#include <string>

#include "platform/config.hpp"
#include "platform/plugins/updater_http.hpp"
#include "platform/plugins/updater_installer.hpp"
#include "platform/plugins/updater_manifest.hpp"
#include "runtime/asio.hpp"
#include "runtime/result.hpp"

namespace varnik::platform {

// "linux-x86_64", "linux-aarch64", ...: the `{{target}}` of the endpoint.
std::string update_target();

class Updater {
 public:
  Updater(UpdaterConfig config, std::string current_version, std::string target,
          std::shared_ptr<UpdateHttp> http, std::shared_ptr<UpdateInstaller> installer);

  // The endpoint with `{{target}}` and `{{current_version}}` filled in.
  std::string check_url() const;

  // The offer of a later version, or none.
  asio::awaitable<Result<std::optional<UpdateOffer>>> check() const;

  // Downloads the offer's artifact, verifies it and installs it. Nothing is installed unless
  // the signature verifies against the configured key.
  asio::awaitable<Status> download_and_install(UpdateOffer offer) const;

 private:
  UpdaterConfig config_;
  std::string current_version_;
  std::string target_;
  std::shared_ptr<UpdateHttp> http_;
  std::shared_ptr<UpdateInstaller> installer_;
};

}  // namespace varnik::platform
