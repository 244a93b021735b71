#pragma once

#include <memory>
#include <string>

#include "platform/notifier.hpp"

namespace varnik::platform::gtk {

// Desktop notifications through libnotify, under the given application name. Without a
// notification service every notify is an error value.
std::unique_ptr<Notifier> make_notifier(std::string app_name = "Varnik");

}  // namespace varnik::platform::gtk
