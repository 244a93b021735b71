// The reads of the messages table (pages, gap finding, the conversation's last sequence
// number, media paths) and the media columns that the media cache keeps.

#include <filesystem>
#include <system_error>

#include "db/chat_store.hpp"
#include "db/row_reader.hpp"

namespace varnik::db {
namespace {

// A message's sort key: its sequence number, or after every numbered message when it has
// none (null or 0) yet.
#define VARNIK_MESSAGE_ORDER_KEY "COALESCE(NULLIF(message_seq, 0), 9223372036854775807)"
// One list for both SELECTs of kPageQuery, so the inner and outer columns cannot drift apart.
// read_message_row reads by position: a column added or moved here must be added or moved there.
// message_seq and created_at must stay in the list, because the outer ORDER BY uses them.
#define VARNIK_MESSAGE_COLUMNS                                                          \
  "id, conversation_id, sender_id, sender_name, content, type, image_url, local_path, " \
  "thumb_path, media_status, created_at, client_msg_no, message_seq, status, payload"

// The inner query picks the page from the newest end and the outer one turns it round to oldest
// first. With numbers 1 to 5, limit 2 and offset 1, the inner query skips 5 and takes 4 and 3, and
// the outer gives 3, 4. Messages without a number share one key, so created_at orders them.
// Locally deleted rows are filtered before LIMIT and do not use up places in the page.
constexpr std::string_view kPageQuery =
    "SELECT " VARNIK_MESSAGE_COLUMNS " FROM (SELECT " VARNIK_MESSAGE_COLUMNS
    " FROM messages WHERE conversation_id = ?1 AND local_deleted = 0"
    " ORDER BY " VARNIK_MESSAGE_ORDER_KEY
    " DESC, created_at DESC LIMIT ?2 OFFSET ?3)"
    " ORDER BY " VARNIK_MESSAGE_ORDER_KEY " ASC, created_at ASC";

#undef VARNIK_MESSAGE_COLUMNS
#undef VARNIK_MESSAGE_ORDER_KEY

// Finds the smallest number whose successor is not stored. With 1, 2, 3, 5, 6 the candidates are 3
// and 6, and the answer is 3. Without a gap it is the highest number, so a result alone does not
// prove that something is missing; nor does a run that starts above 1 count as a gap. Locally
// deleted rows are not filtered out, so deleting a message opens no gap.
constexpr std::string_view kFirstGapQuery =
    "SELECT MIN(m.message_seq) FROM messages m "
    "WHERE m.conversation_id = ?1 AND m.message_seq > 0 "
    "AND NOT EXISTS (SELECT 1 FROM messages n "
    "WHERE n.conversation_id = m.conversation_id AND n.message_seq = m.message_seq + 1)";

// The highest sequence number known for the conversation: its last message's, or a stored
// message's above it (the last message may be a send without one, or an older message's).
// Null without a conversation row and without messages, or when none has a number.
constexpr std::string_view kLastSeqQuery =
    "SELECT MAX(seq) FROM ("
    "SELECT last_message_seq AS seq FROM conversations WHERE id = ?1 "
    "UNION ALL SELECT MAX(message_seq) FROM messages WHERE conversation_id = ?1)";

// The indexes 0 to 14 are the positions in VARNIK_MESSAGE_COLUMNS. The chain stops at the first
// cell that cannot be read and `status` keeps that error.
Result<MessageRow> read_message_row(const sqlite::Statement& s) {
  MessageRow r;
  Status status;
  (void)((status = read_cell(s.text(0), r.id)) &&
         (status = read_cell(s.text(1), r.conversation_id)) &&
         (status = read_cell(s.text(2), r.sender_id)) &&
         (status = read_cell(s.optional_text(3), r.sender_name)) &&
         (status = read_cell(s.text(4), r.content)) && (status = read_cell(s.text(5), r.type)) &&
         (status = read_cell(s.optional_text(6), r.image_url)) &&
         (status = read_cell(s.optional_text(7), r.local_path)) &&
         (status = read_cell(s.optional_text(8), r.thumb_path)) &&
         (status = read_cell(s.optional_text(9), r.media_status)) &&
         (status = read_cell(s.int64(10), r.created_at)) &&
         (status = read_cell(s.optional_text(11), r.client_msg_no)) &&
         (status = read_cell(s.optional_int64(12), r.message_seq)) &&
         (status = read_cell(s.int32(13), r.status)) &&
         (status = read_cell(s.optional_text(14), r.payload)));
  if (!status) return status.take_error();
  return r;
}

// Indexes follow the SELECT that get_media_paths builds. Paths and status are optional, as
// mark_image_evicted sets both paths to NULL.
Result<MediaPathEntry> read_media_path_entry(const sqlite::Statement& s) {
  MediaPathEntry r;
  Status status;
  (void)((status = read_cell(s.text(0), r.id)) &&
         (status = read_cell(s.optional_text(1), r.local_path)) &&
         (status = read_cell(s.optional_text(2), r.thumb_path)) &&
         (status = read_cell(s.optional_text(3), r.media_status)));
  if (!status) return status.take_error();
  return r;
}

// Indexes follow the SELECT in list_cached_images. The local path may be empty even for a "done"
// row, so users of the list have to check it.
Result<CachedImageRow> read_cached_image_row(const sqlite::Statement& s) {
  CachedImageRow r;
  Status status;
  (void)((status = read_cell(s.optional_text(0), r.local_path)) &&
         (status = read_cell(s.optional_text(1), r.thumb_path)) &&
         (status = read_cell(s.int64(2), r.created_at)));
  if (!status) return status.take_error();
  return r;
}

// A path exists when the file system can report its metadata.
bool path_exists(const std::string& path) {
  // The error_code overload reports a missing file through `error` instead of throwing. The call
  // follows symbolic links, so a dangling link counts as missing, while a directory counts as
  // existing.
  std::error_code error;
  (void)std::filesystem::status(path, error);
  return !error;
}

}  // namespace

Result<std::vector<MessageRow>> ChatStore::get_messages(std::string_view conversation_id,
                                                        std::int64_t limit, std::int64_t offset) {
  const std::scoped_lock lock(mutex_);
  Result<sqlite::CachedStatement> statement = connection_.cached(kPageQuery);
  if (!statement) return statement.take_error();
  sqlite::Statement& s = **statement;
  // SQLite takes a negative limit as no limit and a negative offset as 0, so such values return
  // more rows rather than failing.
  if (Status status = s.bind_all(conversation_id, limit, offset); !status) {
    return status.take_error();
  }
  return read_all<MessageRow>(s, read_message_row);
}

Result<std::optional<std::int64_t>> ChatStore::get_first_gap_seq(std::string_view conversation_id) {
  const std::scoped_lock lock(mutex_);
  Result<sqlite::CachedStatement> statement = connection_.cached(kFirstGapQuery);
  if (!statement) return statement.take_error();
  sqlite::Statement& s = **statement;
  if (Status status = s.bind_all(conversation_id); !status) return status.take_error();
  Result<bool> row = s.step();
  if (!row) return row.take_error();
  // An aggregate without GROUP BY gives one row even over no messages. "No numbered message"
  // therefore arrives as a NULL in that row, which the read below turns into an empty optional.
  if (!*row) return std::optional<std::int64_t>();
  return s.optional_int64(0);
}

Result<std::optional<std::int64_t>> ChatStore::get_last_message_seq(
    std::string_view conversation_id) {
  const std::scoped_lock lock(mutex_);
  Result<sqlite::CachedStatement> statement = connection_.cached(kLastSeqQuery);
  if (!statement) return statement.take_error();
  sqlite::Statement& s = **statement;
  if (Status status = s.bind_all(conversation_id); !status) return status.take_error();
  Result<bool> row = s.step();
  if (!row) return row.take_error();
  // As in get_first_gap_seq, the lack of any number shows up as NULL in the single row. MAX skips
  // NULLs: a last message without a number and a stored message numbered 9 give 9.
  if (!*row) return std::optional<std::int64_t>();
  return s.optional_int64(0);
}

// The result need not match `ids` in length or order: unknown ids have no entry, a repeated id
// gives one, and there is no ORDER BY. Callers should match entries by their id.
Result<std::vector<MediaPathEntry>> ChatStore::get_media_paths(
    const std::vector<std::string>& ids) {
  if (ids.empty()) return std::vector<MediaPathEntry>();
  std::string sql = "SELECT id, local_path, thumb_path, media_status FROM messages WHERE id IN (";
  // Only placeholders go into the text, so the ids need no quoting; three ids give "IN (?,?,?)".
  // SQLite caps the number of parameters in a statement, so a very long list fails with an error.
  for (std::size_t i = 0; i < ids.size(); ++i) sql.append(i == 0 ? "?" : ",?");
  sql.append(")");

  const std::scoped_lock lock(mutex_);
  // The text varies with the number of ids, so it is prepared for this one use.
  Result<sqlite::Statement> statement = connection_.prepare(sql);
  if (!statement) return statement.take_error();
  sqlite::Statement& s = *statement;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // SQLite numbers parameters from 1, so ids[0] goes to parameter 1.
    if (Status status = s.bind(static_cast<int>(i + 1), ids[i]); !status) {
      return status.take_error();
    }
  }
  return read_all<MediaPathEntry>(s, read_media_path_entry);
}

Status ChatStore::set_message_media_paths(std::string_view message_id, std::string_view local_path,
                                          std::string_view thumb_path,
                                          std::string_view media_status) {
  const std::scoped_lock lock(mutex_);
  return run(
      "UPDATE messages SET local_path = ?1, thumb_path = ?2, media_status = ?3 WHERE id = ?4",
      local_path, thumb_path, media_status, message_id);
}

// Leaves the paths as they are. On an image row, "done" makes it a candidate in list_cached_images
// and any other value takes it out.
Status ChatStore::set_message_media_status(std::string_view message_id,
                                           std::string_view media_status) {
  const std::scoped_lock lock(mutex_);
  return run("UPDATE messages SET media_status = ?1 WHERE id = ?2", media_status, message_id);
}

// Every failure, from a statement that cannot be prepared to a file that is gone, becomes nullopt,
// so callers see only "not cached". The file checks describe the moment of the call; a file may
// still vanish afterwards.
std::optional<CachedImagePaths> ChatStore::get_cached_image_paths(std::string_view message_id) {
  const std::scoped_lock lock(mutex_);
  Result<sqlite::CachedStatement> statement =
      connection_.cached("SELECT local_path, thumb_path FROM messages WHERE id = ?1");
  if (!statement) return std::nullopt;
  sqlite::Statement& s = **statement;
  if (!s.bind_all(message_id)) return std::nullopt;
  Result<bool> row = s.step();
  if (!row || !*row) return std::nullopt;
  Result<std::optional<std::string>> local = s.optional_text(0);
  Result<std::optional<std::string>> thumb = s.optional_text(1);
  // The order of the tests matters: first that both reads succeeded, then that both values are
  // present, and only then their contents, since each step dereferences what the one before has
  // checked.
  if (!local || !thumb || !*local || !*thumb || (*local)->empty() || (*thumb)->empty()) {
    return std::nullopt;
  }
  if (!path_exists(**local) || !path_exists(**thumb)) return std::nullopt;
  return CachedImagePaths{std::move(**local), std::move(**thumb)};
}

// Rows changed by mark_image_evicted no longer have the status "done", so the next listing does
// not offer them again.
Result<std::vector<CachedImageRow>> ChatStore::list_cached_images() {
  const std::scoped_lock lock(mutex_);
  Result<sqlite::CachedStatement> statement = connection_.cached(
      "SELECT local_path, thumb_path, created_at FROM messages "
      "WHERE type = 'image' AND media_status = 'done' ORDER BY created_at ASC");
  if (!statement) return statement.take_error();
  return read_all<CachedImageRow>(**statement, read_cached_image_row);
}

// Matches by path rather than by message id, so all messages that share one cached file are
// updated together and none keeps pointing at it.
Status ChatStore::mark_image_evicted(std::string_view local_path) {
  const std::scoped_lock lock(mutex_);
  return run(
      "UPDATE messages SET local_path = NULL, thumb_path = NULL, media_status = 'evicted' "
      "WHERE local_path = ?1",
      local_path);
}

}  // namespace varnik::db
