#pragma once

// The web views' website data once lived in the application data folder, as
// `<data>/webview/data` (with their HTTP cache beside it in `<data>/webview/cache`). Its local
// storage holds the sign-in fields, the device id and the theme: moved to the web views' own
// place, a user signed in before the update stays signed in, with the same device and theme.

#include <filesystem>

#include "platform/app.hpp"

namespace varnik::platform {

// At start, before any web view exists: moves `<app_data_dir>/webview/data` to `dirs.data`
// when that does not exist yet, and answers the folders the web views are to use this start.
//
// The old folder `<app_data_dir>/webview` (its HTTP cache with it) goes only once its data has
// moved: a copy across file systems renames the original to `moved-data` once the copy is in
// place, which tells a later start that finds it still there that it may go, while a `data`
// folder found there beside the new place is kept, whoever made it. Nothing that is, holds or lies
// inside a folder the web views use is removed (paths compared as the file system resolves
// them), so when both places are one folder (the state and the data homes named alike) it
// stays. Where the old data does not move (the move fails, the new place would lie inside it,
// or the new place is there and holds the old folder or lies inside it), it stays and this
// start's web views use it: nothing is written to the new place before a later start moves
// the data there. A new place already there apart from the old folder wins, and the old data,
// never moved, stays. Nothing here stops the start.
[[nodiscard]] WebStorageDirs move_old_web_storage(const std::filesystem::path& app_data_dir,
                                                  const WebStorageDirs& dirs);

}  // namespace varnik::platform
