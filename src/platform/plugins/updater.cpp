/*
 * Drives a self-update through an HTTP transport and an installer that are both handed in. `check`
 * fills in the endpoint, fetches it and leaves the reading of the answer to `read_update_answer`;
 * the resulting offer is what `download_and_install` takes. Both are coroutines that use members
 * after being resumed, so the `Updater` must outlive them.
 */
#include "platform/plugins/updater.hpp"

#include <cstdint>
#include <span>
#include <vector>

#include "platform/plugins/updater_minisign.hpp"

namespace varnik::platform {
namespace {

// The transport in `updater_http_net.cpp` picks its timeout by this size: up to 1 << 20 bytes it
// allows one minute, above that thirty. Raising the limit would also give checks the long timeout.
constexpr std::size_t kMaxCheckAnswer = 1 << 20;            // 1 MiB
constexpr std::size_t kMaxArtifact = std::size_t{1} << 30;  // 1 GiB

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains `from` is not
  // expanded again and the loop ends.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

// Chosen when the program is compiled, so it names the build and not the machine: a 32-bit x86
// Linux build reports `linux-i686` on a 64-bit system too.
std::string update_target() {
#if defined(__linux__)
  std::string os = "linux";
#elif defined(_WIN32)
  std::string os = "windows";
#elif defined(__APPLE__)
  std::string os = "darwin";
#else
  std::string os = "unknown";
#endif
#if defined(__x86_64__) || defined(_M_X64)
  return os + "-x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return os + "-aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  return os + "-i686";
#elif defined(__arm__)
  return os + "-armv7";
#else
  return os + "-unknown";
#endif
}

Updater::Updater(UpdaterConfig config, std::string current_version, std::string target,
                 std::shared_ptr<UpdateHttp> http, std::shared_ptr<UpdateInstaller> installer)
    : config_(std::move(config)),
      current_version_(std::move(current_version)),
      target_(std::move(target)),
      http_(std::move(http)),
      installer_(std::move(installer)) {}

std::string Updater::check_url() const {
  std::string url = config_.endpoint;
  replace_all(url, "{{target}}", target_);
  replace_all(url, "{{current_version}}", current_version_);
  return url;
}

asio::awaitable<Result<std::optional<UpdateOffer>>> Updater::check() const {
  std::string url = check_url();
  Result<UpdateHttpAnswer> answer = co_await http_->get(std::move(url), kMaxCheckAnswer);
  if (!answer) co_return fail("update check failed: " + answer.error());
  co_return read_update_answer(answer->status, answer->body, current_version_);
}

asio::awaitable<Status> Updater::download_and_install(UpdateOffer offer) const {
  // Key and signature are read before anything is downloaded: a bad one stops here.
  Result<MinisignPublicKey> key = parse_minisign_public_key(config_.public_key);
  if (!key) co_return fail("invalid updater public key: " + key.error());
  Result<MinisignSignature> signature = parse_minisign_signature(offer.signature);
  if (!signature) co_return fail("invalid update signature: " + signature.error());

  std::string url = offer.url;
  Result<UpdateHttpAnswer> download = co_await http_->get(std::move(url), kMaxArtifact);
  if (!download) co_return fail("update download failed: " + download.error());
  // The transport reports an HTTP error status as a successful answer, so an error page has to be
  // turned away here.
  if (download->status < 200 || download->status > 299) {
    co_return fail("update download failed: HTTP " + std::to_string(download->status));
  }
  // A view into `download->body`, not a copy; `download` must stay alive and unchanged until the
  // installer returns.
  const std::span<const std::uint8_t> artifact(
      reinterpret_cast<const std::uint8_t*>(download->body.data()), download->body.size());
  if (Status verified = verify_minisign(*key, *signature, artifact); !verified) {
    co_return fail("update signature verification failed: " + verified.error());
  }
  // Reached only with a verified signature, and the installer receives the very bytes that were
  // verified.
  co_return installer_->install(artifact);
}

}  // namespace varnik::platform
