// The store commands: the page's reads and writes of the signed-in user's chat.db and the
// switch to a user's folders. Each reads its arguments first, then does its store work on the
// runtime's store thread (never behind image work on the blocking pool) under the store-command
// pattern (AppState, then the connection; no lock held
// across a wait) and turns the value into JSON once both locks are released.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/app_state.hpp"
#include "db/chat_store.hpp"
#include "db/clock.hpp"
#include "db/records.hpp"
#include "db/store_access.hpp"
#include "db/user_data.hpp"
#include "main/command_list.hpp"
#include "runtime/runtime.hpp"

namespace varnik::commands {
namespace {

using nlohmann::json;
using platform::CommandResult;
using platform::CommandTask;

// What a store command is handed: the registered AppState (under the key `state`, as the page
// knows it) and the store thread that its store work runs on.
struct StoreContext {
  // Shared ownership keeps AppState alive for as long as a command is still waiting for the store
  // thread.
  std::shared_ptr<db::AppState> state;
  // Borrowed from the runtime, which has to outlive the commands that run on it.
  asio::thread_pool* pool = nullptr;
};
// An empty tag that holds no data. As the first template argument of add_task it selects the
// Injector below, which gives the handler a StoreContext.
struct InjectStore {};

}  // namespace
}  // namespace varnik::commands

namespace varnik::platform::detail {

// A specialization must be declared in a namespace that encloses its template, which is why
// varnik::commands is closed above and opened again below. It also has to come before the first
// add_task that names InjectStore.
template <>
struct Injector<commands::InjectStore> {
  // Builds the handler's first argument, as a tuple of one. The string_view parameter is not used.
  static std::tuple<commands::StoreContext> get(App& app, std::string_view) {
    return {commands::StoreContext{app.states().get<db::AppState>(kStateKey),
                                   &app.runtime().store_pool()}};
  }
  // Only the state can be absent, namely when nothing is registered under the key; the pool
  // pointer is the address of an existing object. setup_app is what registers the state.
  static bool missing(const std::tuple<commands::StoreContext>& t) { return !std::get<0>(t).state; }
  static constexpr const char* key = kStateKey;
};

}  // namespace varnik::platform::detail

namespace varnik::commands {
namespace {

template <class T>
json optional_json(const std::optional<T>& value) {
  // Tests whether a value is present, not whether it is nonzero: a stored sequence number of 0 is
  // answered as 0, and only an empty optional becomes null.
  return value ? json(*value) : json(nullptr);
}

// Rows reach the page with their columns in table order.
template <class Row>
nlohmann::ordered_json rows_json(const std::vector<Row>& rows) {
  // Starts as an explicit array because a default-constructed JSON value is null: with no rows the
  // page gets [] and can loop over it.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const Row& row : rows) out.push_back(db::to_ordered_json(row));
  return out;
}

// Runs op(ChatStore&) on the store thread under the store-command pattern; `answer` makes the
// JSON result from its value after AppState is released. An op that returns a Status answers
// null.
template <class Op, class Answer>
CommandTask store_task(StoreContext context, Op op, Answer answer) {
  // The lambda refers to context and op by reference. Both are by-value parameters of this
  // coroutine, so they stay in its frame while it is suspended and the store thread uses them.
  // with_open_store fails if no store is open, and that error comes back the same way as one from
  // op.
  auto result = co_await runtime::blocking(*context.pool,
                                           [&] { return db::with_open_store(*context.state, op); });
  if (!result) co_return result.take_error();
  // A Status carries no value, so answer is called without arguments; any other result has its
  // value moved into answer. The choice is made at compile time, so a given answer needs to fit
  // only the kind of result its op returns.
  if constexpr (std::is_same_v<decltype(result), Status>) {
    co_return answer();
  } else {
    co_return answer(std::move(result).value());
  }
}

// For operations that return a Status. It is no coroutine itself: it moves its arguments into the
// other overload and returns that task. An op that returns a value does not compile here, since
// this answer takes no argument, so a result cannot be dropped by mistake.
template <class Op>
CommandTask store_task(StoreContext context, Op op) {
  return store_task(std::move(context), std::move(op), [] { return CommandResult(json(nullptr)); });
}

void add_switch_command(platform::CommandTable& table) {
  table.add_task<InjectStore, std::string>(
      "switch_user_data", {"uid"}, [](StoreContext context, std::string uid) -> CommandTask {
        // Does not go through store_task, because with_open_store needs a store that is already
        // open, while this command must also work when there is none yet. It still runs on the
        // store thread, so it takes its turn with the other store commands. The lambda captures
        // nothing; uid and context are parameters and so live in the coroutine's frame across the
        // wait.
        Status status = co_await runtime::blocking(
            *context.pool, [&] { return db::switch_user_data(*context.state, uid); });
        if (!status) co_return status.take_error();
        co_return json(nullptr);
      });
}

// The handlers here are plain functions that return the task made by store_task; they have no
// co_await of their own. Those using its two-argument form answer null on success, and the others
// turn the store's value into JSON themselves.
void add_message_write_commands(platform::CommandTable& table) {
  table.add_task<InjectStore, db::SaveMessageInput>(
      "save_message", {"message"}, [](StoreContext context, db::SaveMessageInput message) {
        // The message is moved into the operation, which store_task then owns. Capturing it by
        // reference would leave a dangling reference, because this handler returns before the
        // store thread has run the operation. The same holds for the captures in the other
        // handlers.
        return store_task(std::move(context), [message = std::move(message)](db::ChatStore& s) {
          return s.save_message(message);
        });
      });
  // A burst's messages in one command: the answer holds each message's own outcome, null for
  // a saved one and the error text for one that failed.
  table.add_task<InjectStore, std::vector<db::SaveMessageInput>>(
      "save_messages", {"messages"},
      [](StoreContext context, std::vector<db::SaveMessageInput> messages) {
        // Two levels of failure are kept apart: if the operation as a whole fails, for instance
        // with no store open, the command fails; if single messages fail, the command succeeds and
        // reports them in its array.
        return store_task(
            std::move(context),
            [messages = std::move(messages)](db::ChatStore& s) {
              return s.save_messages(messages);
            },
            [](const std::vector<Status>& statuses) {
              // An explicit array, so an empty burst is answered with [] and not null. The entries
              // follow the order of the statuses: of three where only the second failed, the
              // answer is [null, "error text", null].
              json out = json::array();
              for (const Status& status : statuses) {
                out.push_back(status ? json(nullptr) : json(status.error()));
              }
              return CommandResult(std::move(out));
            });
      });
  // The names are matched to the handler's parameters by position. Since clientMsgNo and messageId
  // are both strings, swapping them in one place only would still compile and would put each value
  // in the other's place.
  table.add_task<InjectStore, std::string, std::string, std::int64_t>(
      "update_message_seq_by_client_msg_no", {"clientMsgNo", "messageId", "messageSeq"},
      [](StoreContext context, std::string client_msg_no, std::string message_id,
         std::int64_t message_seq) {
        return store_task(std::move(context), [client_msg_no = std::move(client_msg_no),
                                               message_id = std::move(message_id),
                                               message_seq](db::ChatStore& s) {
          return s.update_message_seq_by_client_msg_no(client_msg_no, message_id, message_seq);
        });
      });
  table.add_task<InjectStore, std::string, std::int32_t>(
      "update_message_status", {"messageId", "status"},
      [](StoreContext context, std::string message_id, std::int32_t status) {
        return store_task(std::move(context),
                          [message_id = std::move(message_id), status](db::ChatStore& s) {
                            return s.update_message_status(message_id, status);
                          });
      });
  // All three arguments are strings, so only their order tells them apart. It has to be the same
  // in the name list, in the handler and in the store call.
  table.add_task<InjectStore, std::string, std::string, std::string>(
      "revoke_message", {"conversationId", "messageId", "revoker"},
      [](StoreContext context, std::string conversation_id, std::string message_id,
         std::string revoker) {
        return store_task(std::move(context), [conversation_id = std::move(conversation_id),
                                               message_id = std::move(message_id),
                                               revoker = std::move(revoker)](db::ChatStore& s) {
          return s.revoke_message(conversation_id, message_id, revoker);
        });
      });
  table.add_task<InjectStore, std::string, std::string>(
      "update_image_url", {"messageId", "imageUrl"},
      [](StoreContext context, std::string message_id, std::string image_url) {
        return store_task(std::move(context), [message_id = std::move(message_id),
                                               image_url = std::move(image_url)](db::ChatStore& s) {
          return s.update_image_url(message_id, image_url);
        });
      });
  table.add_task<InjectStore, std::string, std::string>(
      "delete_message", {"id", "clientMsgNo"},
      [](StoreContext context, std::string id, std::string client_msg_no) {
        return store_task(std::move(context),
                          [id = std::move(id), client_msg_no = std::move(client_msg_no)](
                              db::ChatStore& s) { return s.delete_message(id, client_msg_no); });
      });
  table.add_task<InjectStore, std::int64_t>(
      "mark_stale_sending_failed", {"olderThanSec"},
      [](StoreContext context, std::int64_t older_than_sec) {
        // Uses the three-argument form because the operation returns a count. The page gets that
        // number, 0 included, where the Status commands answer null.
        return store_task(
            std::move(context),
            [older_than_sec](db::ChatStore& s) {
              // The clock is read before the connection is locked.
              return s.mark_stale_sending_failed(older_than_sec, db::unix_now_seconds());
            },
            [](std::int64_t changed) { return CommandResult(json(changed)); });
      });
  // Takes nothing from the page, so the name list is empty and the handler gets only the context.
  // Its answer is the count the store returns.
  table.add_task<InjectStore>("cleanup_ephemeral_game_messages", {}, [](StoreContext context) {
    return store_task(
        std::move(context), [](db::ChatStore& s) { return s.cleanup_ephemeral_game_messages(); },
        [](std::int64_t deleted) { return CommandResult(json(deleted)); });
  });
}

// These commands return data, so each one passes an answer function to store_task. Lists become
// arrays through rows_json, and values that may be absent go through optional_json.
void add_message_read_commands(platform::CommandTable& table) {
  table.add_task<InjectStore, std::string, std::int64_t, std::int64_t>(
      "get_messages", {"conversationId", "limit", "offset"},
      [](StoreContext context, std::string conversation_id, std::int64_t limit,
         std::int64_t offset) {
        // limit and offset are passed on as the page sent them; what they select is settled in
        // get_messages.
        return store_task(
            std::move(context),
            [conversation_id = std::move(conversation_id), limit, offset](db::ChatStore& s) {
              return s.get_messages(conversation_id, limit, offset);
            },
            [](const std::vector<db::MessageRow>& rows) { return CommandResult(rows_json(rows)); });
      });
  table.add_task<InjectStore, std::string>(
      "get_first_gap_seq", {"conversationId"},
      [](StoreContext context, std::string conversation_id) {
        // An answer of null means the store returned no number; it is a success and not an error,
        // and the page has to tell it apart from a number. get_last_message_seq below answers in
        // the same way.
        return store_task(
            std::move(context),
            [conversation_id = std::move(conversation_id)](db::ChatStore& s) {
              return s.get_first_gap_seq(conversation_id);
            },
            [](std::optional<std::int64_t> seq) { return CommandResult(optional_json(seq)); });
      });
  table.add_task<InjectStore, std::string>(
      "get_last_message_seq", {"conversationId"},
      [](StoreContext context, std::string conversation_id) {
        return store_task(
            std::move(context),
            [conversation_id = std::move(conversation_id)](db::ChatStore& s) {
              return s.get_last_message_seq(conversation_id);
            },
            [](std::optional<std::int64_t> seq) { return CommandResult(optional_json(seq)); });
      });
  table.add_task<InjectStore, std::vector<std::string>>(
      "get_media_paths", {"messageIds"},
      [](StoreContext context, std::vector<std::string> message_ids) {
        // The answer is an array of entries, not an object keyed by message id, so the page should
        // match entries by their contents and not assume one for each id it asked for.
        return store_task(
            std::move(context),
            [message_ids = std::move(message_ids)](db::ChatStore& s) {
              return s.get_media_paths(message_ids);
            },
            [](const std::vector<db::MediaPathEntry>& entries) {
              return CommandResult(rows_json(entries));
            });
      });
}

// Writes and reads of conversations and channels are registered together here. The writes use the
// two-argument store_task and answer null, while the reads supply their own answer function.
void add_conversation_commands(platform::CommandTable& table) {
  table.add_task<InjectStore, db::SaveConversationInput>(
      "save_conversation", {"conversation"},
      [](StoreContext context, db::SaveConversationInput conversation) {
        return store_task(std::move(context),
                          [conversation = std::move(conversation)](db::ChatStore& s) {
                            return s.save_conversation(conversation);
                          });
      });
  table.add_task<InjectStore>("get_all_conversations", {}, [](StoreContext context) {
    return store_task(
        std::move(context), [](db::ChatStore& s) { return s.get_all_conversations(); },
        [](const std::vector<db::ConversationRow>& rows) {
          return CommandResult(rows_json(rows));
        });
  });
  table.add_task<InjectStore, std::string>(
      "delete_conversation", {"conversationId"},
      [](StoreContext context, std::string conversation_id) {
        return store_task(std::move(context),
                          [conversation_id = std::move(conversation_id)](db::ChatStore& s) {
                            return s.delete_conversation(conversation_id);
                          });
      });
  // Separate from delete_conversation above: each command makes its own single store call, and
  // neither calls the other.
  table.add_task<InjectStore, std::string>(
      "delete_messages_by_conversation", {"conversationId"},
      [](StoreContext context, std::string conversation_id) {
        return store_task(std::move(context),
                          [conversation_id = std::move(conversation_id)](db::ChatStore& s) {
                            return s.delete_messages_by_conversation(conversation_id);
                          });
      });
  table.add_task<InjectStore, db::SaveChannelInfoInput>(
      "save_channel_info", {"channelInfo"},
      [](StoreContext context, db::SaveChannelInfoInput channel_info) {
        return store_task(std::move(context),
                          [channel_info = std::move(channel_info)](db::ChatStore& s) {
                            return s.save_channel_info(channel_info);
                          });
      });
  table.add_task<InjectStore>("get_all_channel_infos", {}, [](StoreContext context) {
    return store_task(
        std::move(context), [](db::ChatStore& s) { return s.get_all_channel_infos(); },
        [](const std::vector<db::ChannelInfoRow>& rows) { return CommandResult(rows_json(rows)); });
  });
  table.add_task<InjectStore, std::string, std::int32_t>(
      "get_avatar_local_path", {"channelId", "channelType"},
      [](StoreContext context, std::string channel_id, std::int32_t channel_type) {
        // Reads the avatar path by the same pair of channel id and type under which
        // download_avatar records it. The answer is null if the store returns no path; nothing is
        // downloaded here.
        return store_task(
            std::move(context),
            [channel_id = std::move(channel_id), channel_type](db::ChatStore& s) {
              return s.get_avatar_local_path(channel_id, channel_type);
            },
            [](const std::optional<std::string>& path) {
              return CommandResult(optional_json(path));
            });
      });
}

}  // namespace

// The four functions called here are in the unnamed namespace, so this is the one way to reach
// them from outside. A new group of commands has to be called here as well, or its commands never
// enter the table.
void add_store_commands(platform::CommandTable& table) {
  add_switch_command(table);
  add_message_write_commands(table);
  add_message_read_commands(table);
  add_conversation_commands(table);
}

}  // namespace varnik::commands
