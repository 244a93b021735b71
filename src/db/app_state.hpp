#pragma once

// The shell's shared application state: the user's folders, the current uid and the open
// store. One reference-counted object behind its mutex, locked for one operation at a time
// and never across a wait; where both are needed it is locked before the store connection.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace varnik::db {

class ChatStore;

struct AppState {
  std::mutex mutex;
  std::filesystem::path base_dir;
  std::filesystem::path images_dir;
  std::filesystem::path avatars_dir;
  std::optional<std::string> current_uid;
  std::shared_ptr<ChatStore> db;
};

}  // namespace varnik::db
