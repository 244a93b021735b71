#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/result.hpp"

namespace varnik::platform {

// Starts programs without waiting for them. The program is named by its absolute path and
// never looked up on the search path.
class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  virtual Status spawn(const std::filesystem::path& program,
                       const std::vector<std::string>& arguments) = 0;
};

}  // namespace varnik::platform
