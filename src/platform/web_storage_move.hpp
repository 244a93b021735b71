#pragma once

// The web views' website data once lived in the application data folder, as
// `<data>/webview/data` (with their HTTP cache beside it in `<data>/webview/cache`). Its local
// storage holds the sign-in fields, the device id and the theme: moved to the web views' own
// place, a user signed in before the update stays signed in, with the same device and theme.

#include <filesystem>

#include "platform/app.hpp"

namespace varnik::platform {

// At start, before any web view exists: moves `<app_data_dir>/webview/data` to `dirs.data`
// when that does not exist yet, then removes `<app_data_dir>/webview` (the old HTTP cache goes
// with it). When the new place already exists the old folder is only removed. A move that fails
// leaves the old folder for the next start; nothing here stops the start.
void move_old_web_storage(const std::filesystem::path& app_data_dir, const WebStorageDirs& dirs);

}  // namespace varnik::platform
