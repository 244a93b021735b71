#pragma once

#include <string>

#include "runtime/result.hpp"

namespace varnik::platform {

// Desktop notifications of the system (not the notify window).
class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual Status notify(const std::string& title, const std::string& body) = 0;
};

}  // namespace varnik::platform
