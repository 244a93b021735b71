// The writes of the messages table: saving a message with its conversation's last message,
// the acknowledged send, status and image URL updates, soft deletion, the stale-send rule
// and the clean-up of short-lived game messages.

#include "db/chat_store.hpp"

#include "db/clock.hpp"

namespace varnik::db {
namespace {

// An empty client number is no client number: REST records carry one, and it must never tie
// unrelated messages together. Each statement that matches by client number says so itself.
constexpr std::string_view kDeleteOtherCopies =
    "DELETE FROM messages WHERE client_msg_no = ?1 AND ?1 != '' AND id != ?2";

constexpr std::string_view kUpsertMessage =
    "INSERT INTO messages (id, conversation_id, sender_id, sender_name, content, type, "
    "image_url, local_path, thumb_path, media_status, created_at, client_msg_no, message_seq, "
    "status, payload) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15) "
    "ON CONFLICT(id) DO UPDATE SET "
    "type = excluded.type, "
    "content = excluded.content, "
    "sender_name = COALESCE(excluded.sender_name, messages.sender_name), "
    "image_url = COALESCE(excluded.image_url, messages.image_url), "
    "local_path = COALESCE(excluded.local_path, messages.local_path), "
    "thumb_path = COALESCE(excluded.thumb_path, messages.thumb_path), "
    "media_status = COALESCE(excluded.media_status, messages.media_status), "
    "message_seq = CASE WHEN excluded.message_seq > 0 THEN excluded.message_seq "
    "ELSE messages.message_seq END, "
    "status = excluded.status, "
    // a revoke is for good: a message delivered again (its acknowledgement lost) comes with
    // its payload as sent, which must not bring the revoked message back
    "payload = CASE WHEN json_valid(messages.payload) "
    "AND json_extract(messages.payload, '$._revoke') = 1 THEN messages.payload "
    "ELSE COALESCE(excluded.payload, messages.payload) END";

// The payload of a revoked message: its own with the revoke keys set, or, for a row stored
// without a payload that reads as JSON, one made from its text; the revoker's value follows,
// then ")".
#define VARNIK_REVOKED_PAYLOAD_WITH                       \
  "json_set(CASE WHEN json_valid(payload) THEN payload "  \
  "ELSE json_object('type', 1, 'content', content) END, " \
  "'$._revoke', json('true'), '$._revoker', "

constexpr std::string_view kRevokeStored =
    "UPDATE messages SET payload = " VARNIK_REVOKED_PAYLOAD_WITH
    "?3) "
    "WHERE id = ?2 AND conversation_id = ?1";

// A revoke that found no message waits in the store for the message's save: in a burst of
// received messages the revoke may reach the store before the message it names. The newest
// ones are kept and older ones give way, so revokes of messages never saved cannot fill it.
constexpr std::int64_t kPendingRevokesKept = 1000;

constexpr std::string_view kKeepPendingRevoke =
    "INSERT INTO pending_revokes (conversation_id, message_id, revoker) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (conversation_id, message_id) DO UPDATE SET revoker = excluded.revoker";

constexpr std::string_view kBoundPendingRevokes =
    "DELETE FROM pending_revokes WHERE rowid <= (SELECT MAX(rowid) FROM pending_revokes) - ?1";

// The saved message takes the revoke that waited for it.
constexpr std::string_view kApplyPendingRevoke =
    "UPDATE messages SET payload = " VARNIK_REVOKED_PAYLOAD_WITH
    "pending.revoker) "
    "FROM (SELECT revoker FROM pending_revokes "
    "WHERE conversation_id = ?1 AND message_id = ?2) AS pending "
    "WHERE messages.id = ?2 AND messages.conversation_id = ?1";

constexpr std::string_view kForgetPendingRevoke =
    "DELETE FROM pending_revokes WHERE conversation_id = ?1 AND message_id = ?2";

#undef VARNIK_REVOKED_PAYLOAD_WITH

// A conversation's last message moves to a message that is not older: by sequence number when
// both have one, by time only when neither has one. Where one has a sequence number and the
// other none, the time cannot tell (a send has the device's time and a received message the
// service's, and the two clocks need not agree): a send moves it, and a numbered message
// moves a send only when it is that send acknowledged, or a message new to the store above
// every sequence number stored for the conversation (a page of older history, or a message
// delivered again, is not newer than the send). Run before the message itself is stored.
constexpr std::string_view kAdvanceConversation =
    "INSERT INTO conversations (id, last_message_id, last_message_seq, updated_at) "
    "VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT(id) DO UPDATE SET "
    "last_message_id = excluded.last_message_id, "
    "last_message_seq = excluded.last_message_seq, "
    "updated_at = excluded.updated_at "
    "WHERE CASE "
    "WHEN COALESCE(excluded.last_message_seq, 0) > 0 "
    "AND COALESCE(conversations.last_message_seq, 0) > 0 "
    "THEN excluded.last_message_seq >= conversations.last_message_seq "
    "WHEN COALESCE(conversations.last_message_seq, 0) > 0 THEN 1 "
    "WHEN COALESCE(excluded.last_message_seq, 0) > 0 "
    "THEN (COALESCE(?5, '') != '' AND ?5 = conversations.last_message_id) "
    "OR (NOT EXISTS (SELECT 1 FROM messages WHERE id = ?2) "
    "AND excluded.last_message_seq > COALESCE((SELECT MAX(message_seq) FROM messages "
    "WHERE conversation_id = ?1), 0)) "
    "ELSE excluded.updated_at >= conversations.updated_at END";

}  // namespace

Status ChatStore::save_message_steps(const SaveMessageInput& m) {
  if (m.client_msg_no && !m.client_msg_no->empty()) {
    if (Status status = run(kDeleteOtherCopies, *m.client_msg_no, m.id); !status) return status;
  }
  if (Status status = run(kAdvanceConversation, m.conversation_id, m.id, m.message_seq,
                          m.created_at, m.client_msg_no);
      !status) {
    return status;
  }
  if (Status status =
          run(kUpsertMessage, m.id, m.conversation_id, m.sender_id, m.sender_name, m.content,
              m.msg_type, m.image_url, m.local_path, m.thumb_path, m.media_status, m.created_at,
              m.client_msg_no, m.message_seq, m.status, m.payload);
      !status) {
    return status;
  }
  if (Status status = run(kApplyPendingRevoke, m.conversation_id, m.id); !status) return status;
  if (connection_.changes() == 0) return ok();
  return run(kForgetPendingRevoke, m.conversation_id, m.id);
}

Status ChatStore::save_message(const SaveMessageInput& message) {
  const std::scoped_lock lock(mutex_);
  // One transaction: a failure part way leaves the store as it was, so a sent message's
  // copy under its client number is never removed without the server's copy being saved.
  Result<sqlite::Transaction> transaction = sqlite::Transaction::begin(connection_);
  if (!transaction) return transaction.take_error();
  if (Status status = save_message_steps(message); !status) return status;
  return transaction->commit();
}

Result<std::vector<Status>> ChatStore::save_messages(
    const std::vector<SaveMessageInput>& messages) {
  std::vector<Status> statuses;
  if (messages.empty()) return statuses;
  statuses.reserve(messages.size());
  const std::scoped_lock lock(mutex_);
  Result<sqlite::Transaction> transaction = sqlite::Transaction::begin(connection_);
  if (!transaction) return transaction.take_error();
  for (const SaveMessageInput& message : messages) {
    Result<sqlite::Savepoint> savepoint = sqlite::Savepoint::begin(connection_);
    if (!savepoint) return savepoint.take_error();
    Status status = save_message_steps(message);
    if (status) status = savepoint->release();
    // a failure SQLite answers by rolling back the whole transaction ends the batch: what
    // was saved before it is gone as well
    if (!status && !connection_.in_transaction()) return status.take_error();
    statuses.push_back(std::move(status));
  }
  if (Status status = transaction->commit(); !status) return status.take_error();
  return statuses;
}

Status ChatStore::update_message_seq_by_client_msg_no(std::string_view client_msg_no,
                                                      std::string_view message_id,
                                                      std::int64_t message_seq) {
  const std::scoped_lock lock(mutex_);
  return run(
      "UPDATE messages SET id = ?1, message_seq = ?2, status = 1 "
      "WHERE client_msg_no = ?3 AND ?3 != ''",
      message_id, message_seq, client_msg_no);
}

Status ChatStore::update_message_status(std::string_view message_id, std::int32_t status) {
  const std::scoped_lock lock(mutex_);
  return run("UPDATE messages SET status = ?1 WHERE id = ?2", status, message_id);
}

Status ChatStore::revoke_message(std::string_view conversation_id, std::string_view message_id,
                                 std::string_view revoker) {
  const std::scoped_lock lock(mutex_);
  Result<sqlite::Transaction> transaction = sqlite::Transaction::begin(connection_);
  if (!transaction) return transaction.take_error();
  if (Status status = run(kRevokeStored, conversation_id, message_id, revoker); !status) {
    return status;
  }
  if (connection_.changes() == 0) {
    if (Status status = run(kKeepPendingRevoke, conversation_id, message_id, revoker); !status) {
      return status;
    }
    if (Status status = run(kBoundPendingRevokes, kPendingRevokesKept); !status) return status;
  }
  return transaction->commit();
}

Status ChatStore::update_image_url(std::string_view message_id, std::string_view image_url) {
  const std::scoped_lock lock(mutex_);
  return run("UPDATE messages SET image_url = ?1, status = 1 WHERE id = ?2", image_url, message_id);
}

Status ChatStore::delete_message(std::string_view id, std::string_view client_msg_no) {
  const std::scoped_lock lock(mutex_);
  return run(
      "UPDATE messages SET local_deleted = 1 "
      "WHERE id = ?1 OR (client_msg_no = ?2 AND ?2 != '')",
      id, client_msg_no);
}

Result<std::int64_t> ChatStore::mark_stale_sending_failed(std::int64_t older_than_sec,
                                                          std::int64_t now_unix_seconds) {
  const std::int64_t cutoff = stale_cutoff(now_unix_seconds, older_than_sec);
  const std::scoped_lock lock(mutex_);
  if (Status status =
          run("UPDATE messages SET status = 2 WHERE status = 0 AND created_at < ?1", cutoff);
      !status) {
    return status.take_error();
  }
  return connection_.changes();
}

Result<std::int64_t> ChatStore::cleanup_ephemeral_game_messages() {
  const std::scoped_lock lock(mutex_);
  if (Status status =
          run("DELETE FROM messages WHERE payload LIKE '%\"action\":\"issue.countdown\"%' "
              "OR payload LIKE '%\"action\":\"issue.drawing\"%'");
      !status) {
    return status.take_error();
  }
  return connection_.changes();
}

}  // namespace varnik::db
