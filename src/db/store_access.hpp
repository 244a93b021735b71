#pragma once

// The store-command pattern: lock AppState, fail with the not-signed-in text when no store is
// open, otherwise run the operation on the open store while AppState stays locked (the
// operation locks the connection itself, so AppState always comes first). Run it off the
// async workers' threads and never across a wait.

#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "db/app_state.hpp"
#include "db/chat_store.hpp"
#include "runtime/result.hpp"

namespace varnik::db {

inline constexpr std::string_view kStoreNotOpen = "数据未初始化，请先登录";

// fn(ChatStore&) returns a Result or a Status; so does this.
template <class Fn>
auto with_open_store(AppState& state, Fn&& fn) -> decltype(fn(std::declval<ChatStore&>())) {
  const std::scoped_lock lock(state.mutex);
  if (!state.db) return fail(std::string(kStoreNotOpen));
  return std::forward<Fn>(fn)(*state.db);
}

}  // namespace varnik::db
