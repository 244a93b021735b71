// The media cache's commands: message images, avatars, eviction, cache size, and the image
// export. Each reads the user's folders from AppState under its lock, lets go of it while it
// downloads, waits or works on images, and locks it again to record in the store.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/store_access.hpp"
#include "image_cache/avatar_download.hpp"
#include "image_cache/cache_folders.hpp"
#include "image_cache/cache_paths.hpp"
#include "image_cache/eviction.hpp"
#include "image_cache/export_flow.hpp"
#include "image_cache/fetch_image.hpp"
#include "image_cache/net_get.hpp"
#include "image_cache/store_image.hpp"
#include "log/log.hpp"
#include "main/command_list.hpp"
#include "net/url.hpp"

namespace varnik::commands {
namespace {

using db::AppState;
using db::ChatStore;
using image_cache::ImagePaths;
using nlohmann::json;
using platform::App;
using platform::CommandTask;
using StatePtr = std::shared_ptr<AppState>;
// The media commands take the application (for the runtime's pools and the configuration)
// and the shared state.
using AppAndState = platform::AppAnd<AppState, platform::kStateKey>;

// The pool is borrowed from the runtime by address, so the returned value must not outlive the
// application. The getter is built with the token origin of the configured API base, as it stands
// at the moment of the call.
image_cache::MediaIo media_io(App& app) {
  image_cache::MediaIo io;
  io.pool = &app.runtime().blocking_pool();
  io.get = image_cache::make_http_get(net::token_origin_of(app.config().api_base));
  return io;
}

// download_image, ensure_local_image and save_local_image all answer through this one shape, so
// the page reads the same two keys whether the pair was cached, fetched or stored from bytes.
json paths_json(const ImagePaths& paths) {
  return json{{"local_path", paths.local_path}, {"thumb_path", paths.thumb_path}};
}

// Returns a copy taken under the lock. A command can then use it across a co_await without holding
// the mutex, and keeps writing to the folder it started with even if AppState gets another one
// meanwhile.
std::filesystem::path images_dir_of(AppState& state) {
  const std::scoped_lock lock(state.mutex);
  return state.images_dir;
}

// Best effort: runs fn on the open store, if any; its failure is dropped.
template <class Fn>
void record_best_effort(AppState& state, Fn&& fn) {
  // One lock covers both the check and the call, so the store cannot be closed between them. It
  // stays held while fn runs, so fn should do nothing but its store call.
  const std::scoped_lock lock(state.mutex);
  if (state.db) (void)fn(*state.db);
}

// The final recording of a stored pair: fails without a store or with the store's error.
Result<json> record_paths(AppState& state, const std::string& message_id, const ImagePaths& paths) {
  // The paths become the command's answer only after the store has taken them. If recording fails,
  // the page gets the error, and nothing here removes the image files already written.
  Status recorded = db::with_open_store(state, [&](ChatStore& store) {
    return store.set_message_media_paths(message_id, paths.local_path, paths.thumb_path, "done");
  });
  if (!recorded) return recorded.take_error();
  return paths_json(paths);
}

// Answers from the store if it has a pair for the message. Otherwise the message goes to
// "downloading", the image is fetched, and the message ends as "failed" or, through record_paths,
// as "done". The strings are taken by value because they must live in the coroutine's frame across
// the wait.
CommandTask download_image(App& app, StatePtr state, std::string message_id, std::string url,
                           std::optional<std::string> token) {
  {
    // The inner block ends this lock before images_dir_of takes the same mutex and before the
    // download is awaited.
    const std::scoped_lock lock(state->mutex);
    if (state->db) {
      // A pair the store returns is answered as it is, with no download and no change of status.
      if (auto cached = state->db->get_cached_image_paths(message_id)) {
        co_return paths_json(ImagePaths{cached->local_path, cached->thumb_path});
      }
    }
  }
  const std::filesystem::path images_dir = images_dir_of(*state);
  // A missing store or a failed write does not stop the download here. Only the closing
  // record_paths turns either of them into the command's error.
  record_best_effort(*state, [&](ChatStore& store) {
    return store.set_message_media_status(message_id, "downloading");
  });
  // A named local in the coroutine's frame, so it is still there while the awaited fetch works
  // with it.
  const image_cache::MediaIo io = media_io(app);
  Result<ImagePaths> paths =
      co_await image_cache::fetch_image_to_cache(io, images_dir, url, std::move(token));
  if (!paths) {
    // Replaces "downloading", so that a failed fetch does not leave the message looking busy. The
    // page still gets the fetch error, whatever becomes of this write.
    record_best_effort(*state, [&](ChatStore& store) {
      return store.set_message_media_status(message_id, "failed");
    });
    co_return paths.take_error();
  }
  co_return record_paths(*state, message_id, *paths);
}

// Keeps the page's current file if it exists and downloads the image again if not; both ways then
// write the pair to the store as "done". Unlike download_image, it does not ask the store for a
// cached pair and sets no "downloading" or "failed" status.
CommandTask ensure_local_image(App& app, StatePtr state, std::string message_id,
                               std::string image_url, std::optional<std::string> current_local_path,
                               std::optional<std::string> token) {
  const std::filesystem::path images_dir = images_dir_of(*state);
  ImagePaths paths;
  std::error_code missing;
  // The overload with an error code does not throw on a file system error: it returns false, so a
  // path that cannot be examined is treated as missing and downloaded again.
  if (current_local_path && std::filesystem::exists(*current_local_path, missing)) {
    // Only the full image is looked for on disk; the thumbnail's path is worked out from the
    // image's path.
    paths = ImagePaths{*current_local_path, image_cache::derive_thumb_path(*current_local_path)};
  } else {
    log::info(log::kImageCache,
              "re-downloading missing file for msg " + message_id + ": " + image_url);
    const image_cache::MediaIo io = media_io(app);
    Result<ImagePaths> fetched =
        co_await image_cache::fetch_image_to_cache(io, images_dir, image_url, std::move(token));
    if (!fetched) co_return fetched.take_error();
    paths = std::move(fetched).value();
  }
  // Best effort, unlike record_paths in download_image: the page gets its paths even when no store
  // is open or the write fails.
  record_best_effort(*state, [&](ChatStore& store) {
    return store.set_message_media_paths(message_id, paths.local_path, paths.thumb_path, "done");
  });
  co_return paths_json(paths);
}

CommandTask save_local_image(App& app, StatePtr state, std::string message_id,
                             std::vector<std::uint8_t> bytes) {
  const std::filesystem::path images_dir = images_dir_of(*state);
  // The page sends bytes without a name, hence the empty optional. It is a named variable, not a
  // temporary inside the co_await, for the compiler reason given in evict_image_cache.
  std::optional<std::string> no_name;
  Result<ImagePaths> paths = co_await image_cache::store_image_bytes(
      app.runtime().blocking_pool(), images_dir, std::move(no_name), std::move(bytes));
  if (!paths) co_return paths.take_error();
  co_return record_paths(*state, message_id, *paths);
}

CommandTask download_avatar(App& app, StatePtr state, std::string channel_id,
                            std::int32_t channel_type, std::string url,
                            std::optional<std::string> token, std::optional<bool> force) {
  std::filesystem::path avatars_dir;
  {
    const std::scoped_lock lock(state->mutex);
    avatars_dir = state->avatars_dir;
  }
  const image_cache::MediaIo io = media_io(app);
  // An absent force counts as false. The avatar is identified by channel id and type together,
  // here and in the store.
  Result<std::string> path = co_await image_cache::fetch_avatar_file(
      io, avatars_dir, channel_id, channel_type, std::move(url), std::move(token),
      force.value_or(false));
  if (!path) co_return path.take_error();
  // The lambda runs before record_best_effort returns, so its references to the locals stay valid.
  // The avatar is answered even if its path could not be recorded.
  record_best_effort(*state, [&](ChatStore& store) {
    return store.set_avatar_local_path(channel_id, channel_type, *path);
  });
  co_return json(*path);
}

// Works in three steps: copy the rows and folders under the lock, evict and clean up without it,
// then lock again to mark the evicted paths. Page commands can use AppState while the files are
// being removed.
CommandTask evict_image_cache(App& app, StatePtr state) {
  std::vector<image_cache::CachedImage> rows;
  std::filesystem::path images_dir;
  std::filesystem::path avatars_dir;
  {
    const std::scoped_lock lock(state->mutex);
    // Eviction works from the store's rows, so without an open store the command fails before it
    // touches a file.
    if (!state->db) co_return fail(std::string(db::kStoreNotOpen));
    Result<std::vector<db::CachedImageRow>> listed = state->db->list_cached_images();
    if (!listed) co_return listed.take_error();
    for (db::CachedImageRow& row : *listed) {
      rows.push_back({std::move(row.local_path), std::move(row.thumb_path)});
    }
    images_dir = state->images_dir;
    avatars_dir = state->avatars_dir;
  }
  const std::vector<std::string> recorded = co_await image_cache::evict_cached_images(
      app.runtime().blocking_pool(), images_dir, std::move(rows));
  // The user's other media folders hold what killed writes left too. (A named list: g++ 12
  // mishandles temporaries inside a co_await expression.)
  std::vector<std::filesystem::path> other_folders{avatars_dir,
                                                   images_dir.parent_path() / "videos"};
  co_await image_cache::remove_stale_temporary_files(app.runtime().blocking_pool(),
                                                     std::move(other_folders));
  {
    const std::scoped_lock lock(state->mutex);
    for (const std::string& path : recorded) {
      // The store is checked again because it may have been closed during the waits above. A
      // failed mark is dropped and the loop goes on to the next path.
      if (state->db) (void)state->db->mark_image_evicted(path);
    }
  }
  // Counts the paths the eviction returned, not the rows marked: with 5 paths returned and no
  // store open any more, the answer is still 5.
  co_return json(recorded.size());
}

CommandTask cache_size(StatePtr state) {
  std::filesystem::path images_dir;
  std::filesystem::path avatars_dir;
  {
    const std::scoped_lock lock(state->mutex);
    images_dir = state->images_dir;
    avatars_dir = state->avatars_dir;
  }
  co_return json(image_cache::regular_files_size(images_dir) +
                 image_cache::regular_files_size(avatars_dir));
}

CommandTask clear_cache(StatePtr state) {
  std::filesystem::path images_dir;
  std::filesystem::path avatars_dir;
  bool has_user = false;
  {
    const std::scoped_lock lock(state->mutex);
    images_dir = state->images_dir;
    avatars_dir = state->avatars_dir;
    has_user = state->current_uid.has_value();
  }
  // Until a user is signed in, setup_app has both folders pointing at the shared base folder, so
  // clearing them would delete files there that are no cache. The answer is then 0.
  if (!has_user) co_return json(std::uint64_t{0});
  // Works on the folders alone and leaves the store's rows as they are; ensure_local_image
  // downloads an image again when its recorded file is gone.
  const std::uint64_t images = image_cache::remove_regular_files(images_dir);
  co_return json(images + image_cache::remove_regular_files(avatars_dir));
}

CommandTask copy_image_to_clipboard(App& app, std::string url) {
  const image_cache::MediaIo io = media_io(app);
  Status copied = co_await image_cache::copy_image_to_clipboard(io, app, std::move(url));
  if (!copied) co_return copied.take_error();
  co_return json(nullptr);
}

CommandTask save_image_to_path(App& app, std::string url) {
  const image_cache::MediaIo io = media_io(app);
  Status saved = co_await image_cache::save_image_to_path(io, app, std::move(url));
  if (!saved) co_return saved.take_error();
  co_return json(nullptr);
}

}  // namespace

// In each entry the types after the first must match the names in number and order, and also the
// handler's parameters. AppAndState stands for two parameters, the application and the state;
// StateOf and AppHandle stand for one.
void add_media_commands(platform::CommandTable& table) {
  using platform::AppHandle;
  using platform::StateOf;
  using OptText = std::optional<std::string>;
  table.add_task<AppAndState, std::string, std::string, OptText>(
      "download_image", {"messageId", "url", "token"}, download_image);
  table.add_task<AppAndState, std::string, std::string, OptText, OptText>(
      "ensure_local_image", {"messageId", "imageUrl", "currentLocalPath", "token"},
      ensure_local_image);
  table.add_task<AppAndState, std::string, std::vector<std::uint8_t>>(
      "save_local_image", {"messageId", "bytes"}, save_local_image);
  table.add_task<AppAndState, std::string, std::int32_t, std::string, OptText, std::optional<bool>>(
      "download_avatar", {"channelId", "channelType", "url", "token", "force"}, download_avatar);
  table.add_task<AppAndState>("evict_image_cache", {}, evict_image_cache);
  table.add_task<StateOf<AppState>>("cache_size", {}, cache_size);
  table.add_task<StateOf<AppState>>("clear_cache", {}, clear_cache);
  table.add_task<AppHandle, std::string>("copy_image_to_clipboard", {"url"},
                                         copy_image_to_clipboard);
  table.add_task<AppHandle, std::string>("save_image_to_path", {"url"}, save_image_to_path);
}

}  // namespace varnik::commands
