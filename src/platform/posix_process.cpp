#include "platform/posix_process.hpp"

namespace varnik::platform {
namespace {

class NoProcesses final : public ProcessLauncher {
 public:
  Status spawn(const std::filesystem::path&, const std::vector<std::string>&) override {
    return fail("process launch not available");
  }
};

}  // namespace

std::unique_ptr<ProcessLauncher> make_posix_process_launcher() {
  return std::make_unique<NoProcesses>();
}

}  // namespace varnik::platform
