#pragma once

// The per-user folders under the chat base folder and the switch to a user's own store.
//
//   <base_dir>/<uid>/chat.db
//                    images/full  images/thumb
//                    avatars
//                    videos       (made by the video download when needed)

#include <string>
#include <string_view>

#include "db/app_state.hpp"
#include "runtime/result.hpp"

namespace varnik::db {

// The refusal of a uid that cannot name the user's folder.
inline constexpr std::string_view kInvalidUid = "uid 必须是单个普通的目录名";

// Accepts a uid that is exactly one plain path component on every platform: not empty, not
// "." or "..", without '/', '\\', ':', NUL or other control characters, not a reserved device
// name of Windows (CON, NUL, COM1, LPT1, ..., with or without an extension) and not ending in a
// dot or a space.
Status check_uid(std::string_view uid);

// Makes `uid` the current user: creates the user's folders (the user folder, images/full,
// images/thumb, avatars, in this order), opens and migrates the user's chat.db, writes one
// line and then swaps the store and media folders in AppState, all under AppState's lock.
// The same uid again does nothing. On any failure AppState is unchanged and the previous
// user's store stays open and current.
Status switch_user_data(AppState& state, const std::string& uid);

}  // namespace varnik::db
