#pragma once

// The two URI schemes of every web view: `varnik://app/…` (the embedded front end) and
// `varnik-file://localhost/…` (files under the `chat` folder).

#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <string_view>

namespace varnik::platform::gtk {

// Registers both schemes on the context; files are served from under `chat_dir`, and the app's
// pages may frame only pages under `frame_root` (the chat service's page folder; none when
// empty).
void register_schemes(WebKitWebContext* context, std::filesystem::path chat_dir,
                      std::string_view frame_root);

}  // namespace varnik::platform::gtk
