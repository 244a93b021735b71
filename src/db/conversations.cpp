// The conversation summaries and the channel information, and the two ways of emptying a
// conversation.

#include "db/chat_store.hpp"
#include "db/row_reader.hpp"

namespace varnik::db {
namespace {

// Saving a conversation whose id is already stored overwrites every column listed here, NULLs
// included: nothing is coalesced, so a field the caller leaves NULL wipes the older value. ?1 to
// ?11 follow the argument order of the run call in save_conversation, so a column added here needs
// its argument at the same position there.
constexpr std::string_view kSaveConversation =
    "INSERT INTO conversations (id, channel_id, channel_type, last_message_id, "
    "last_message_seq, last_message_content, last_message_timestamp, last_message_from_uid, "
    "last_message_type, unread_count, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) "
    "ON CONFLICT(id) DO UPDATE SET "
    "channel_id = excluded.channel_id, "
    "channel_type = excluded.channel_type, "
    "last_message_id = excluded.last_message_id, "
    "last_message_seq = excluded.last_message_seq, "
    "last_message_content = excluded.last_message_content, "
    "last_message_timestamp = excluded.last_message_timestamp, "
    "last_message_from_uid = excluded.last_message_from_uid, "
    "last_message_type = excluded.last_message_type, "
    "unread_count = excluded.unread_count, "
    "updated_at = excluded.updated_at";

// The filter drops rows with an empty channel id and also those where it is NULL, since NULL != ''
// is not true in SQL. The column order is the index order that read_conversation_row relies on.
constexpr std::string_view kAllConversations =
    "SELECT id, channel_id, channel_type, last_message_id, last_message_seq, "
    "last_message_content, last_message_timestamp, last_message_from_uid, last_message_type, "
    "unread_count, updated_at FROM conversations WHERE channel_id != '' "
    "ORDER BY updated_at DESC";

// avatar_local_path is left out on purpose of the update: saving a channel again keeps the path
// that set_avatar_local_path recorded. INSERT OR REPLACE would delete the old row first and lose
// it.
constexpr std::string_view kSaveChannelInfo =
    "INSERT INTO channel_infos (channel_id, channel_type, title, logo, org_data, updated_at) "
    "VALUES (?1,?2,?3,?4,?5,?6) "
    "ON CONFLICT(channel_id, channel_type) DO UPDATE SET "
    "title = excluded.title, "
    "logo = excluded.logo, "
    "org_data = excluded.org_data, "
    "updated_at = excluded.updated_at";

// Reads the cells in the column order of kAllConversations, counted from 0. Each step assigns
// `status` and the && chain stops at the first failure, so `status` ends up holding the first
// error, or success. Columns 3 to 8 need the optional readers because
// delete_messages_by_conversation sets exactly those six to NULL.
Result<ConversationRow> read_conversation_row(const sqlite::Statement& s) {
  ConversationRow r;
  Status status;
  (void)((status = read_cell(s.text(0), r.id)) && (status = read_cell(s.text(1), r.channel_id)) &&
         (status = read_cell(s.int32(2), r.channel_type)) &&
         (status = read_cell(s.optional_text(3), r.last_message_id)) &&
         (status = read_cell(s.optional_int64(4), r.last_message_seq)) &&
         (status = read_cell(s.optional_text(5), r.last_message_content)) &&
         (status = read_cell(s.optional_int64(6), r.last_message_timestamp)) &&
         (status = read_cell(s.optional_text(7), r.last_message_from_uid)) &&
         (status = read_cell(s.optional_int32(8), r.last_message_type)) &&
         (status = read_cell(s.int32(9), r.unread_count)) &&
         (status = read_cell(s.int64(10), r.updated_at)));
  // A record that failed halfway is dropped here, so a partly filled row never reaches the caller.
  if (!status) return status.take_error();
  return r;
}

// Same chain as read_conversation_row, with indexes taken from the SELECT in
// get_all_channel_infos. That SELECT leaves out avatar_local_path, which has its own getter.
Result<ChannelInfoRow> read_channel_info_row(const sqlite::Statement& s) {
  ChannelInfoRow r;
  Status status;
  (void)((status = read_cell(s.text(0), r.channel_id)) &&
         (status = read_cell(s.int32(1), r.channel_type)) &&
         (status = read_cell(s.text(2), r.title)) && (status = read_cell(s.text(3), r.logo)) &&
         (status = read_cell(s.text(4), r.org_data)) &&
         (status = read_cell(s.int64(5), r.updated_at)));
  if (!status) return status.take_error();
  return r;
}

}  // namespace

Status ChatStore::save_conversation(const SaveConversationInput& c) {
  const std::scoped_lock lock(mutex_);
  return run(kSaveConversation, c.id, c.channel_id, c.channel_type, c.last_message_id,
             c.last_message_seq, c.last_message_content, c.last_message_timestamp,
             c.last_message_from_uid, c.last_message_type, c.unread_count, c.updated_at);
}

// The lock is held until the rows have been read into the vector, because the statement steps on
// the shared connection.
Result<std::vector<ConversationRow>> ChatStore::get_all_conversations() {
  const std::scoped_lock lock(mutex_);
  Result<sqlite::CachedStatement> statement = connection_.cached(kAllConversations);
  if (!statement) return statement.take_error();
  return read_all<ConversationRow>(**statement, read_conversation_row);
}

// Takes no lock and opens no transaction: both callers already hold mutex_, which is not
// recursive, so locking again here would deadlock. Calling it without the lock would use the
// connection unguarded.
Status ChatStore::delete_conversation_messages(std::string_view conversation_id) {
  return run("DELETE FROM messages WHERE conversation_id = ?1", conversation_id);
}

// The transaction is declared after the lock and so is destroyed before it, which means that an
// abandoned transaction ends while the mutex is still held. Keep this order. Every early return
// below leaves without commit, so a failure in the second delete does not keep the first.
Status ChatStore::delete_conversation(std::string_view conversation_id) {
  const std::scoped_lock lock(mutex_);
  Result<sqlite::Transaction> transaction = sqlite::Transaction::begin(connection_);
  if (!transaction) return transaction.take_error();
  if (Status status = delete_conversation_messages(conversation_id); !status) return status;
  if (Status status = run("DELETE FROM conversations WHERE id = ?1", conversation_id); !status) {
    return status;
  }
  // The commit can fail as well, and its status is the answer; success is reported only once both
  // deletes are committed.
  return transaction->commit();
}

Status ChatStore::delete_messages_by_conversation(std::string_view conversation_id) {
  const std::scoped_lock lock(mutex_);
  Result<sqlite::Transaction> transaction = sqlite::Transaction::begin(connection_);
  if (!transaction) return transaction.take_error();
  if (Status status = delete_conversation_messages(conversation_id); !status) return status;
  // Only the last-message columns are cleared. unread_count and updated_at stay, so the emptied
  // conversation keeps its place in get_all_conversations. An id without a conversation row
  // matches nothing here, which is not an error, and its messages are still deleted.
  if (Status status =
          run("UPDATE conversations SET last_message_id = NULL, last_message_seq = NULL, "
              "last_message_content = NULL, last_message_timestamp = NULL, "
              "last_message_from_uid = NULL, last_message_type = NULL WHERE id = ?1",
              conversation_id);
      !status) {
    return status;
  }
  return transaction->commit();
}

Status ChatStore::save_channel_info(const SaveChannelInfoInput& c) {
  const std::scoped_lock lock(mutex_);
  return run(kSaveChannelInfo, c.channel_id, c.channel_type, c.title, c.logo, c.org_data,
             c.updated_at);
}

// There is no ORDER BY, so callers must not rely on the order of the rows.
Result<std::vector<ChannelInfoRow>> ChatStore::get_all_channel_infos() {
  const std::scoped_lock lock(mutex_);
  Result<sqlite::CachedStatement> statement = connection_.cached(
      "SELECT channel_id, channel_type, title, logo, org_data, updated_at FROM channel_infos");
  if (!statement) return statement.take_error();
  return read_all<ChannelInfoRow>(**statement, read_channel_info_row);
}

Result<std::optional<std::string>> ChatStore::get_avatar_local_path(std::string_view channel_id,
                                                                    std::int32_t channel_type) {
  const std::scoped_lock lock(mutex_);
  Result<sqlite::CachedStatement> statement = connection_.cached(
      "SELECT avatar_local_path FROM channel_infos WHERE channel_id = ?1 AND channel_type = ?2");
  if (!statement) return statement.take_error();
  sqlite::Statement& s = **statement;
  if (Status status = s.bind_all(channel_id, channel_type); !status) return status.take_error();
  Result<bool> row = s.step();
  if (!row) return row.take_error();
  // No channel row and a row whose path is NULL both come back as an empty optional; callers
  // cannot tell them apart. Only a failed statement is an error.
  if (!*row) return std::optional<std::string>();
  return s.optional_text(0);
}

Status ChatStore::set_avatar_local_path(std::string_view channel_id, std::int32_t channel_type,
                                        std::string_view path) {
  const std::scoped_lock lock(mutex_);
  // An UPDATE that matches no row succeeds in SQLite, so an unknown channel gives success with
  // nothing stored. The path is bound first although it is the last parameter.
  return run(
      "UPDATE channel_infos SET avatar_local_path = ?1 WHERE channel_id = ?2 AND channel_type = ?3",
      path, channel_id, channel_type);
}

}  // namespace varnik::db
