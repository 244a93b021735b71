/*
 * Checks that a uid can serve as a folder name, then moves AppState from one user to another or to
 * none. A switch validates the uid, creates the folders, opens the store and only then assigns the
 * new state, all under one lock. Each failure on the way goes through forget_user, so AppState
 * holds either a complete user or none.
 */
#include "db/user_data.hpp"

#include <array>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "db/chat_store.hpp"
#include "log/log.hpp"

namespace varnik::db {
namespace {

bool equals_ascii_case_blind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter: toupper is undefined for negative values, which bytes above 0x7F become
    // where char is signed.
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// CON, PRN, AUX, NUL, COM0-9, LPT0-9 and COM/LPT with a superscript 1, 2 or 3; Windows
// reserves them whatever follows a dot.
bool is_windows_device_name(std::string_view name) {
  // Without a dot, find gives npos and the whole name is the stem. "nul .txt" is cut to "nul ",
  // then trimmed to "nul", and so is refused.
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (equals_ascii_case_blind(stem, device)) return true;
  }
  if (stem.size() < 4) return false;
  const std::string_view prefix = stem.substr(0, 3);
  if (!equals_ascii_case_blind(prefix, "COM") && !equals_ascii_case_blind(prefix, "LPT")) {
    return false;
  }
  // "COM1.log" leaves the suffix "1" and matches; "COM10" leaves two digits and does not.
  const std::string_view suffix = stem.substr(3);
  if (suffix.size() == 1 && suffix[0] >= '0' && suffix[0] <= '9') return true;
  // Each superscript digit is two bytes in UTF-8, so the one-byte test above cannot see it.
  return suffix == "\xC2\xB9" || suffix == "\xC2\xB2" || suffix == "\xC2\xB3";
}

Status create_folder(const std::filesystem::path& folder) {
  std::error_code error;
  // Makes missing parents too, and a folder that already exists is no error. The error_code
  // overload reports failure without throwing.
  std::filesystem::create_directories(folder, error);
  if (error) return fail(error.message());
  return ok();
}

// AppState without a user, as at start; the store's connection closes here. AppState's lock
// is held.
void forget_user(AppState& state) {
  state.db.reset();
  state.current_uid.reset();
  state.images_dir = state.base_dir;
  state.avatars_dir = state.base_dir;
}

}  // namespace

Status check_uid(std::string_view uid) {
  // "." would resolve to the base folder itself and ".." to its parent.
  if (uid.empty() || uid == "." || uid == "..") return fail(std::string(kInvalidUid));
  for (const char c : uid) {
    const auto byte = static_cast<unsigned char>(c);
    // Compared as unsigned, because UTF-8 bytes from 0x80 up could otherwise be negative and count
    // as control characters.
    if (c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7F) {
      return fail(std::string(kInvalidUid));
    }
  }
  // Windows drops trailing dots and spaces, so "bob." and "bob" would share one folder.
  if (uid.back() == '.' || uid.back() == ' ') return fail(std::string(kInvalidUid));
  if (is_windows_device_name(uid)) return fail(std::string(kInvalidUid));
  return ok();
}

Status switch_user_data(AppState& state, const std::string& uid) {
  const std::scoped_lock lock(state.mutex);
  if (Status status = check_uid(uid); !status) {
    forget_user(state);
    return status;
  }
  // An empty current_uid never equals a uid, so the first sign-in always goes on.
  if (state.current_uid == uid) return ok();

  const std::filesystem::path user_dir = state.base_dir / uid;
  const std::filesystem::path images_dir = user_dir / "images";
  const std::filesystem::path avatars_dir = user_dir / "avatars";
  for (const std::filesystem::path& folder :
       {user_dir, images_dir / "full", images_dir / "thumb", avatars_dir}) {
    if (Status status = create_folder(folder); !status) {
      forget_user(state);
      return status;
    }
  }

  // Opened into a local, so AppState still holds the previous user until the outcome is known.
  Result<std::shared_ptr<ChatStore>> store = open_chat_db(user_dir);
  if (!store) {
    forget_user(state);
    return store.take_error();
  }

  log::info(log::kShell, "切换用户数据目录: uid=" + uid + ", path=" + user_dir.string());

  state.db = std::move(store).value();  // the previous store's connection closes here
  state.images_dir = images_dir;
  state.avatars_dir = avatars_dir;
  state.current_uid = uid;
  return ok();
}

void close_user_data(AppState& state) {
  const std::scoped_lock lock(state.mutex);
  if (!state.current_uid) return;
  // Logged before forget_user, which clears the uid read here.
  log::info(log::kShell, "关闭用户数据: uid=" + *state.current_uid);
  forget_user(state);
}

}  // namespace varnik::db
