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
// The same uid again does nothing. On any failure (a refused uid included) AppState is left
// with no user: the previous user's store is closed, so nothing of that user's reaches whoever
// asked for another one.
Status switch_user_data(AppState& state, const std::string& uid);

// Sign-out: closes the current user's store and forgets the user; the media folders name the
// chat base folder again. Without a user it does nothing.
void close_user_data(AppState& state);

}  // namespace varnik::db
