#pragma once

// The two URI schemes of every web view: `varnik://app/…` (the embedded front end) and
// `varnik-file://localhost/…` (files under the `chat` folder).

#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>

namespace varnik::platform::gtk {

// Registers both schemes on the context; files are served from under `chat_dir`.
void register_schemes(WebKitWebContext* context, std::filesystem::path chat_dir);

}  // namespace varnik::platform::gtk
