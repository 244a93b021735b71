#pragma once

#include <string>

#include "platform/plugin.hpp"

namespace varnik::platform {

// A plug-in that is registered under its name and offers no operation (shell, screenshots).
class RegisteredOnlyPlugin final : public Plugin {
 public:
  explicit RegisteredOnlyPlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }

 private:
  std::string name_;
};

}  // namespace varnik::platform
