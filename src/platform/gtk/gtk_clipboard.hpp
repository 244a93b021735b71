/*
 * Declares the factory that hands its caller an owned GTK clipboard.
 */
#pragma once

#include <memory>

#include "platform/clipboard.hpp"

namespace varnik::platform::gtk {

std::unique_ptr<Clipboard> make_clipboard();

}  // namespace varnik::platform::gtk
