#pragma once

#include <memory>

#include "platform/notifier.hpp"

namespace varnik::platform::gtk {

std::unique_ptr<Notifier> make_notifier();

}  // namespace varnik::platform::gtk
