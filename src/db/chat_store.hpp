#pragma once

// The open per-user store: one SQLite connection to a user's chat.db behind a mutex of its
// own. Every operation locks the connection for its whole run and releases it before it
// returns; callers reach the store only through AppState, which they lock first.
//
// Errors are the display text of their outermost cause: SQLite's message for a failed
// statement, a message naming the column and the storage class found for a stored value that
// does not read as its record's type.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/records.hpp"
#include "db/sqlite.hpp"
#include "runtime/result.hpp"

namespace varnik::db {

class ChatStore;

// Opens (creating when missing) chat.db in `user_dir`, sets its journal and brings its schema
// up to date. A connection that cannot be opened is "Failed to open SQLite at <path>", the
// cause left out; a later failure is SQLite's message. A file that SQLite calls damaged on the
// way (not a database, or malformed, found by the pragmas, the migration or a rolled-back
// probing write) is moved aside and a new store opened in its place (damaged_store.hpp); any
// other failure leaves the file as it was.
Result<std::shared_ptr<ChatStore>> open_chat_db(const std::filesystem::path& user_dir);

// The path of the store file in a user folder.
std::filesystem::path chat_db_path(const std::filesystem::path& user_dir);

class ChatStore {
 public:
  explicit ChatStore(sqlite::Connection connection) : connection_(std::move(connection)) {}
  ChatStore(const ChatStore&) = delete;
  ChatStore& operator=(const ChatStore&) = delete;

  // --- message writes ---
  // An empty client number counts as none in every match by client number below.
  // Removes other rows with the record's client number, upserts the message by id, gives it
  // the revoke that waited for it (revoke_message) and advances its conversation's last
  // message; all or nothing.
  Status save_message(const SaveMessageInput& message);
  // Saves each message as save_message does, in order, in one transaction: a message that
  // fails leaves the store as it was before it and the others are kept. One status per
  // message; an error of the whole (the transaction could not begin or commit) saves none.
  Result<std::vector<Status>> save_messages(const std::vector<SaveMessageInput>& messages);
  // The acknowledged send: every row with this client number gets the server's id and
  // sequence number and status 1.
  Status update_message_seq_by_client_msg_no(std::string_view client_msg_no,
                                             std::string_view message_id, std::int64_t message_seq);
  Status update_message_status(std::string_view message_id, std::int32_t status);
  // A revoke: the message of this conversation keeps its revoked state and revoker in its
  // payload (keys `_revoke` and `_revoker`); a row stored without a payload gets one from its
  // text. No such message yet: the revoke waits in the store for the message's save (the
  // latest 1000 such revokes are kept).
  Status revoke_message(std::string_view conversation_id, std::string_view message_id,
                        std::string_view revoker);
  // Sets the image URL and status 1.
  Status update_image_url(std::string_view message_id, std::string_view image_url);
  // Soft deletion: the row with this id and every row with this client number.
  Status delete_message(std::string_view id, std::string_view client_msg_no);
  // Sending rows (status 0) whose time lies before now_unix_seconds - older_than_sec become
  // failed (2); the number changed. The caller reads the clock before the store is locked.
  Result<std::int64_t> mark_stale_sending_failed(std::int64_t older_than_sec,
                                                 std::int64_t now_unix_seconds);
  // Deletes the short-lived game messages; the number deleted.
  Result<std::int64_t> cleanup_ephemeral_game_messages();

  // --- message reads ---
  // One page counted back from the newest (no sequence number sorts newest), oldest first.
  Result<std::vector<MessageRow>> get_messages(std::string_view conversation_id, std::int64_t limit,
                                               std::int64_t offset);
  // The upper end of the lowest unbroken run of stored sequence numbers.
  Result<std::optional<std::int64_t>> get_first_gap_seq(std::string_view conversation_id);
  // The highest sequence number known for the conversation: its last message's or a stored
  // message's, whichever is higher; null when there is none.
  Result<std::optional<std::int64_t>> get_last_message_seq(std::string_view conversation_id);
  Result<std::vector<MediaPathEntry>> get_media_paths(const std::vector<std::string>& ids);

  // --- media columns (the media cache) ---
  Status set_message_media_paths(std::string_view message_id, std::string_view local_path,
                                 std::string_view thumb_path, std::string_view media_status);
  Status set_message_media_status(std::string_view message_id, std::string_view media_status);
  // Both cached files of a message, when both paths are set and exist on disk; never fails.
  std::optional<CachedImagePaths> get_cached_image_paths(std::string_view message_id);
  // Image rows with media status "done", oldest first: the eviction's candidates.
  Result<std::vector<CachedImageRow>> list_cached_images();
  // Every row whose local path is this one loses both paths and becomes "evicted".
  Status mark_image_evicted(std::string_view local_path);

  // --- conversations and channel information ---
  Status save_conversation(const SaveConversationInput& conversation);
  Result<std::vector<ConversationRow>> get_all_conversations();
  // Removes the conversation's messages and its row; all or nothing.
  Status delete_conversation(std::string_view conversation_id);
  // Removes the conversation's messages and clears its last message; all or nothing.
  Status delete_messages_by_conversation(std::string_view conversation_id);
  Status save_channel_info(const SaveChannelInfoInput& channel_info);
  Result<std::vector<ChannelInfoRow>> get_all_channel_infos();
  Result<std::optional<std::string>> get_avatar_local_path(std::string_view channel_id,
                                                           std::int32_t channel_type);
  // Records a channel's cached avatar file; never creates a channel row.
  Status set_avatar_local_path(std::string_view channel_id, std::int32_t channel_type,
                               std::string_view path);

 private:
  friend Result<std::shared_ptr<ChatStore>> open_chat_db(const std::filesystem::path& user_dir);

  // The unlocked bodies of the transactional operations.
  Status save_message_steps(const SaveMessageInput& message);
  Status delete_conversation_messages(std::string_view conversation_id);
  // Runs one cached statement with these parameters to its end.
  template <class... Values>
  Status run(std::string_view sql, const Values&... values);

  std::mutex mutex_;
  sqlite::Connection connection_;
};

template <class... Values>
Status ChatStore::run(std::string_view sql, const Values&... values) {
  Result<sqlite::CachedStatement> statement = connection_.cached(sql);
  if (!statement) return statement.take_error();
  if (Status status = (*statement)->bind_all(values...); !status) return status;
  return (*statement)->run();
}

}  // namespace varnik::db
