// The store's speed on real chat.db files, each case beside the same SQL run directly through
// the SQLite C API with statements prepared once (the floor), and for the two indexed paths
// also beside the file format without the speed indexes. Prints time ratios at the end.
//
//   save_message with 0, 100k and 1M rows stored
//   the first page and the page at offset 10,000 of a 1M-message conversation
//   get_first_gap_seq in a 1M-message conversation
//   save_message as the command runs it (a hop to the store thread and back), idle and while
//   20 thumbnails are being made on the blocking pool, beside the same save on the blocking
//   pool itself (where store work used to run); goal: within 1.5x of idle under that load

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <stdlib.h>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/times_reporter.hpp"
#include "db/app_state.hpp"
#include "db/chat_store.hpp"
#include "db/store_access.hpp"
#include "image_cache/image_work.hpp"
#include "runtime/runtime.hpp"

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using varnik::db::ChatStore;
using varnik::db::SaveMessageInput;

// Doubles as the expected answer in gap_store: sequence numbers 1 to 1,000,000 have no hole, so
// the first one without a successor is the last.
constexpr std::int64_t kBigConversation = 1'000'000;
// A literal with static lifetime, so statements may bind it with SQLITE_STATIC and SQLite makes no
// copy.
constexpr const char* kBigId = "2_big";
constexpr int kPageSize = 50;

// --- the same SQL as the store's ---

constexpr const char* kDeleteOtherCopies =
    "DELETE FROM messages WHERE client_msg_no = ?1 AND ?1 != '' AND id != ?2";
// On a repeated id, COALESCE keeps the stored value wherever the new one is NULL, and the sequence
// number is replaced only by a positive one: stored 7 and incoming 0 leaves 7. Conversation,
// sender, creation time and client number keep their first values. The parameter numbers must
// match the bind calls in save_floor.
constexpr const char* kUpsertMessage =
    "INSERT INTO messages (id, conversation_id, sender_id, sender_name, content, type, "
    "image_url, local_path, thumb_path, media_status, created_at, client_msg_no, message_seq, "
    "status, payload) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15) "
    "ON CONFLICT(id) DO UPDATE SET type = excluded.type, content = excluded.content, "
    "sender_name = COALESCE(excluded.sender_name, messages.sender_name), "
    "image_url = COALESCE(excluded.image_url, messages.image_url), "
    "local_path = COALESCE(excluded.local_path, messages.local_path), "
    "thumb_path = COALESCE(excluded.thumb_path, messages.thumb_path), "
    "media_status = COALESCE(excluded.media_status, messages.media_status), "
    "message_seq = CASE WHEN excluded.message_seq > 0 THEN excluded.message_seq "
    "ELSE messages.message_seq END, status = excluded.status, "
    "payload = COALESCE(excluded.payload, messages.payload)";
// The WHERE keeps an older message from moving the conversation back: with updated_at 100 stored,
// a save at 99 changes nothing, while one at 100 replaces the row.
constexpr const char* kAdvanceConversation =
    "INSERT INTO conversations (id, last_message_id, last_message_seq, updated_at) "
    "VALUES (?1, ?2, ?3, ?4) ON CONFLICT(id) DO UPDATE SET "
    "last_message_id = excluded.last_message_id, last_message_seq = excluded.last_message_seq, "
    "updated_at = excluded.updated_at WHERE excluded.updated_at >= conversations.updated_at";
// The inner query counts from the newest message and the outer one turns the page back to oldest
// first. With sequences 1 to 1,000,000, limit 50 and offset 10,000 give 989,951 to 990,000. A
// sequence of 0 or NULL sorts as the largest integer, so a message without a number counts as
// newest.
constexpr const char* kPageQuery =
    "SELECT id, conversation_id, sender_id, sender_name, content, type, image_url, local_path, "
    "thumb_path, media_status, created_at, client_msg_no, message_seq, status, payload FROM "
    "(SELECT id, conversation_id, sender_id, sender_name, content, type, image_url, local_path, "
    "thumb_path, media_status, created_at, client_msg_no, message_seq, status, payload FROM "
    "messages WHERE conversation_id = ?1 AND local_deleted = 0 ORDER BY "
    "COALESCE(NULLIF(message_seq, 0), 9223372036854775807) DESC, created_at DESC LIMIT ?2 "
    "OFFSET ?3) ORDER BY COALESCE(NULLIF(message_seq, 0), 9223372036854775807) ASC, "
    "created_at ASC";
// Yields the last number before the hole, not the missing one: 1, 2, 4 gives 2. With no numbered
// message MIN gives NULL.
constexpr const char* kFirstGapQuery =
    "SELECT MIN(m.message_seq) FROM messages m WHERE m.conversation_id = ?1 AND "
    "m.message_seq > 0 AND NOT EXISTS (SELECT 1 FROM messages n WHERE n.conversation_id = "
    "m.conversation_id AND n.message_seq = m.message_seq + 1)";

// SQLITE_ROW and SQLITE_DONE count as success because run() passes in the code left by a step. The
// message is the connection's latest error, so call this before any other call on `db`.
void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

// One connection with its prepared statements, used both to fill the files and to run the floor
// cases. It is opened with SQLITE_OPEN_NOMUTEX, so two threads must not use one object at the same
// time.
class Raw {
 public:
  explicit Raw(const fs::path& file) {
    check(sqlite3_open_v2(
              file.c_str(), &db_,
              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
              nullptr),
          db_, "open");
    sqlite3_busy_timeout(db_, 5000);
    // In WAL mode with synchronous=NORMAL a commit appends to the log without syncing it, so the
    // floor's save times hold no disk sync per message. The journal mode stays with the file;
    // synchronous has to be set on each connection.
    exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  }
  ~Raw() {
    // Statements go before the connection: sqlite3_close_v2 would otherwise keep it alive until
    // the last one is finalized.
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close_v2(db_);
  }
  // A copy would finalize the same statements and close the same connection a second time.
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  void exec(const char* sql) { check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), db_, sql); }
  // The cache key is the address of the SQL, not its text, so pass only literals or constants. A
  // temporary buffer reused at the same address would bring back the statement of the earlier
  // text.
  sqlite3_stmt* statement(const char* sql) {
    // operator[] adds a null entry on first use, and the prepare below fills it through this
    // reference. A failed prepare leaves it null, so the next call tries again.
    auto& statement = statements_[sql];
    if (statement == nullptr) {
      check(sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr), db_,
            sql);
    }
    return statement;
  }
  // Steps to the end, dropping any rows, and leaves the statement without bindings, so callers
  // must bind every parameter again before the next run.
  void run(sqlite3_stmt* statement) {
    while (sqlite3_step(statement) == SQLITE_ROW) {
    }
    // Reads the result of the last step, normally SQLITE_DONE. It has to come before the reset,
    // which sets the connection's error code anew.
    check(sqlite3_errcode(db_), db_, "step");
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
  sqlite3* db() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::map<const char*, sqlite3_stmt*> statements_;
};

// SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because callers pass temporaries
// such as "fill-1" that are gone before the statement is stepped.
void bind_text(sqlite3_stmt* s, int i, const std::string& text) {
  sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// --- the files ---

class Files {
 public:
  Files() {
    std::string pattern = (fs::temp_directory_path() / "varnik-store-bench-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, hence the writable buffer; afterwards
    // `pattern` holds the real folder name.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    root_ = pattern;
  }
  ~Files() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    fs::remove_all(root_, error);
  }
  // A fresh user folder whose chat.db has `rows` messages of one conversation (sequence numbers
  // 1..rows), in the store's schema or in the file format without the speed indexes.
  fs::path user_folder(std::int64_t rows, bool speed_indexes) {
    const fs::path folder = root_ / std::to_string(next_++);
    fs::create_directories(folder);
    // Opened only to have the schema created; the result is dropped before Raw opens the same
    // file.
    if (!varnik::db::open_chat_db(folder)) throw std::runtime_error("open_chat_db");
    Raw raw(folder / "chat.db");
    // Folders without these indexes are reached only through cached_raw, by the floor functions;
    // the store cases ask for folders that have them.
    if (!speed_indexes) {
      raw.exec("DROP INDEX idx_messages_client_msg_no; DROP INDEX idx_messages_page;");
    }
    // One transaction around the whole fill, since a commit for each of up to a million rows would
    // dominate the set-up time.
    raw.exec("BEGIN");
    // ?1 serves as id and client number, ?3 as creation time and sequence number, so ordering by
    // time and by sequence agree.
    sqlite3_stmt* insert = raw.statement(
        "INSERT INTO messages (id, conversation_id, sender_id, content, type, created_at, "
        "client_msg_no, message_seq, status) VALUES (?1, ?2, 'u1', 'some text', 'text', ?3, ?1, "
        "?3, 1)");
    for (std::int64_t i = 1; i <= rows; ++i) {
      bind_text(insert, 1, "fill-" + std::to_string(i));
      // Bound again for each row because run() clears the bindings.
      sqlite3_bind_text(insert, 2, kBigId, -1, SQLITE_STATIC);
      sqlite3_bind_int64(insert, 3, i);
      raw.run(insert);
    }
    raw.exec("COMMIT");
    return folder;
  }

 private:
  fs::path root_;
  int next_ = 0;
};

Files& files() {
  // Callers get their folder before they open a store or connection, so this object is built
  // before the maps in cached_store and cached_raw. Statics are destroyed in reverse order, so
  // those maps go first and the folder is removed after them.
  static Files instance;
  return instance;
}

// Google Benchmark calls a case several times while it sizes the run: the files, stores and
// connections are made once per case and kept.
fs::path cached_folder(std::int64_t rows, bool speed_indexes, const std::string& user) {
  static std::map<std::string, fs::path> folders;
  // For example "floor1000000-" for the floor file of 1M rows without the indexes. The `user` part
  // gives the store and the floor separate files, so the rows one saves do not slow the other.
  const std::string key = user + std::to_string(rows) + (speed_indexes ? "+" : "-");
  auto it = folders.find(key);
  // Looked up first because building the value may insert a million rows.
  if (it == folders.end())
    it = folders.emplace(key, files().user_folder(rows, speed_indexes)).first;
  return it->second;
}

std::shared_ptr<ChatStore> cached_store(const fs::path& folder) {
  static std::map<fs::path, std::shared_ptr<ChatStore>> stores;
  // The map keeps its own reference, so a store stays open between calls of a case.
  auto& store = stores[folder];
  if (!store) store = *varnik::db::open_chat_db(folder);
  return store;
}

// The reference stays valid for the whole run: entries are never erased, and each Raw is held by
// pointer.
Raw& cached_raw(const fs::path& folder) {
  static std::map<fs::path, std::unique_ptr<Raw>> connections;
  auto& raw = connections[folder];
  if (!raw) raw = std::make_unique<Raw>(folder / "chat.db");
  return *raw;
}

// Every saved message is new: ids and client numbers never repeat within the run.
std::int64_t next_number() {
  // A plain counter, enough because the cases are registered without threads and call this from
  // the benchmark's own thread. It starts at 1, so sequence numbers are positive.
  static std::int64_t n = 0;
  return ++n;
}

// Spreads messages over 100 conversations: 205 gives id "s-205", conversation "1_peer5" and time
// 1,700,000,205. Times only grow, so in the floor each save also moves its conversation forward.
// The fields left unset here are the ones save_floor binds as NULL.
SaveMessageInput next_message(std::int64_t n) {
  SaveMessageInput m;
  m.id = "s-" + std::to_string(n);
  m.conversation_id = "1_peer" + std::to_string(n % 100);
  m.sender_id = "u1";
  m.content = "a message of ordinary length for the benchmark";
  m.msg_type = "text";
  m.created_at = 1'700'000'000 + n;
  m.client_msg_no = "c-" + std::to_string(n);
  m.message_seq = n;
  m.status = 1;
  return m;
}

// --- save_message ---

void save_store(benchmark::State& state, std::int64_t rows) {
  // `rows` is only the starting size; each iteration adds one message to the file.
  std::shared_ptr<ChatStore> store = cached_store(cached_folder(rows, true, "store"));
  for (auto _ : state) {
    if (!store->save_message(next_message(next_number()))) state.SkipWithError("save failed");
  }
  state.SetItemsProcessed(state.iterations());
}

void save_floor(benchmark::State& state, std::int64_t rows, bool speed_indexes) {
  Raw& raw = cached_raw(cached_folder(rows, speed_indexes, "floor"));
  // The three statements are prepared before the loop, so their compilation is not timed.
  sqlite3_stmt* remove = raw.statement(kDeleteOtherCopies);
  sqlite3_stmt* upsert = raw.statement(kUpsertMessage);
  sqlite3_stmt* advance = raw.statement(kAdvanceConversation);
  for (auto _ : state) {
    // Built inside the timed loop, as in save_store, so both sides carry the same cost for it.
    const SaveMessageInput m = next_message(next_number());
    // IMMEDIATE takes the write lock here rather than at the first write, so any wait for it comes
    // before the statements run.
    raw.exec("BEGIN IMMEDIATE");
    bind_text(remove, 1, *m.client_msg_no);
    bind_text(remove, 2, m.id);
    // Client numbers are new, so this deletes nothing and costs only the search.
    raw.run(remove);
    bind_text(upsert, 1, m.id);
    bind_text(upsert, 2, m.conversation_id);
    bind_text(upsert, 3, m.sender_id);
    sqlite3_bind_null(upsert, 4);
    bind_text(upsert, 5, m.content);
    bind_text(upsert, 6, m.msg_type);
    // The image URL, both paths and the media status, which a text message does not have.
    for (int i = 7; i <= 10; ++i) sqlite3_bind_null(upsert, i);
    sqlite3_bind_int64(upsert, 11, m.created_at);
    bind_text(upsert, 12, *m.client_msg_no);
    sqlite3_bind_int64(upsert, 13, *m.message_seq);
    sqlite3_bind_int(upsert, 14, m.status);
    sqlite3_bind_null(upsert, 15);
    raw.run(upsert);
    bind_text(advance, 1, m.conversation_id);
    bind_text(advance, 2, m.id);
    sqlite3_bind_int64(advance, 3, *m.message_seq);
    sqlite3_bind_int64(advance, 4, m.created_at);
    raw.run(advance);
    raw.exec("COMMIT");
  }
  state.SetItemsProcessed(state.iterations());
}

// --- reads of the 1M-message conversation ---

fs::path big_folder(bool speed_indexes) {
  // Store and floor may share this file because the cases using it only read. A save into it could
  // change the page and gap results.
  return cached_folder(kBigConversation, speed_indexes, "reads");
}

void page_store(benchmark::State& state, std::int64_t offset) {
  std::shared_ptr<ChatStore> store = cached_store(big_folder(true));
  for (auto _ : state) {
    auto page = store->get_messages(kBigId, kPageSize, offset);
    // The conversation has far more than 10,050 messages, so anything but a full page means a
    // wrong read.
    if (!page || page->size() != kPageSize) state.SkipWithError("short page");
    benchmark::DoNotOptimize(page);
  }
}

void page_floor(benchmark::State& state, std::int64_t offset, bool speed_indexes) {
  Raw& raw = cached_raw(big_folder(speed_indexes));
  sqlite3_stmt* query = raw.statement(kPageQuery);
  for (auto _ : state) {
    sqlite3_bind_text(query, 1, kBigId, -1, SQLITE_STATIC);
    sqlite3_bind_int64(query, 2, kPageSize);
    sqlite3_bind_int64(query, 3, offset);
    // Not a true byte count: text lengths and integer values are summed so that every column is
    // really read.
    std::size_t bytes = 0;
    while (sqlite3_step(query) == SQLITE_ROW) {
      for (int column = 0; column < 15; ++column) {
        if (sqlite3_column_type(query, column) == SQLITE_TEXT) {
          // The text is copied into a string so the floor also pays for taking it out of SQLite.
          bytes += std::string(reinterpret_cast<const char*>(sqlite3_column_text(query, column)),
                               sqlite3_column_bytes(query, column))
                       .size();
        } else {
          bytes += static_cast<std::size_t>(sqlite3_column_int64(query, column));
        }
      }
    }
    // Ends the read; a statement left open would hold its snapshot of the database. The bindings
    // survive a reset.
    sqlite3_reset(query);
    benchmark::DoNotOptimize(bytes);
  }
}

void gap_store(benchmark::State& state) {
  std::shared_ptr<ChatStore> store = cached_store(big_folder(true));
  for (auto _ : state) {
    auto gap = store->get_first_gap_seq(kBigId);
    if (!gap || *gap != kBigConversation) state.SkipWithError("wrong gap");
  }
}

void gap_floor(benchmark::State& state) {
  Raw& raw = cached_raw(big_folder(true));
  sqlite3_stmt* query = raw.statement(kFirstGapQuery);
  for (auto _ : state) {
    sqlite3_bind_text(query, 1, kBigId, -1, SQLITE_STATIC);
    std::int64_t gap = 0;
    if (sqlite3_step(query) == SQLITE_ROW) gap = sqlite3_column_int64(query, 0);
    sqlite3_reset(query);
    benchmark::DoNotOptimize(gap);
  }
}

// Each case's time relative to its floor: "op/kind/size" beside "op/floor/size".
// --- save_message beside image work ---

constexpr int kThumbnailsInFlight = 20;

// A 2400 x 1800 JPEG photo-sized image, made once by ImageMagick.
const varnik::image_cache::ByteBuffer& photo() {
  // Made once, on the first call. save_beside_thumbnails makes that call before it starts the
  // load, so neither the conversion nor the file read falls into the timed loop.
  static const varnik::image_cache::ByteBuffer bytes = [] {
    const fs::path file = fs::temp_directory_path() / "varnik-store-bench-photo.jpg";
    // plasma:fractal is generated by ImageMagick itself, so no source picture is needed. The
    // quotes keep a temporary path with spaces in one piece for the shell.
    const std::string command = std::string(BENCH_CONVERT) +
                                " -size 2400x1800 plasma:fractal -quality 90 '" + file.string() +
                                "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("convert failed");
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    varnik::image_cache::ByteBuffer out((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
    fs::remove(file);
    return out;
  }();
  return bytes;
}

// Keeps kThumbnailsInFlight thumbnails queued and in the making on a pool while it lives.
class ThumbnailLoad {
 public:
  explicit ThumbnailLoad(asio::thread_pool& pool) : pool_(pool) {
    // Each task posts its successor, so these first posts are enough to keep the load constant.
    for (int i = 0; i < kThumbnailsInFlight; ++i) post();
  }
  ~ThumbnailLoad() {
    // Cleared before waiting: tasks that went on posting successors would keep the count from
    // reaching zero.
    running_ = false;
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return in_flight_ == 0; });
  }
  ThumbnailLoad(const ThumbnailLoad&) = delete;
  ThumbnailLoad& operator=(const ThumbnailLoad&) = delete;

 private:
  void post() {
    {
      // Counted before the task is handed over, so a queued thumbnail is already included in
      // in_flight_.
      const std::scoped_lock lock(mutex_);
      ++in_flight_;
    }
    asio::post(pool_, [this] {
      benchmark::DoNotOptimize(varnik::image_cache::make_thumbnail(photo(), false));
      // The successor is counted before this task is taken off, so the count goes 20, 21, 20 and
      // does not touch zero while the load runs.
      if (running_) post();
      {
        const std::scoped_lock lock(mutex_);
        --in_flight_;
      }
      idle_.notify_all();
    });
  }
  asio::thread_pool& pool_;
  // Atomic because pool threads read it without holding mutex_.
  std::atomic<bool> running_{true};
  std::mutex mutex_;
  std::condition_variable idle_;
  // Guarded by mutex_; covers queued and running tasks alike.
  int in_flight_ = 0;
};

// One save as the store command makes it: from a task on the async runtime, over to `pool`
// under the store-command pattern, and back.
void save_from_task(varnik::runtime::Runtime& rt, asio::thread_pool& pool,
                    varnik::db::AppState& app_state, const SaveMessageInput& message) {
  // The lambdas capture by reference, which holds because saved.get() below blocks until the
  // coroutine has finished. For the same reason, call this from a thread outside the runtime, or
  // it may block a worker the coroutine needs.
  auto saved = asio::co_spawn(
      rt.executor(),
      [&]() -> asio::awaitable<varnik::Status> {
        co_return co_await varnik::runtime::blocking(pool, [&] {
          return varnik::db::with_open_store(
              app_state, [&](ChatStore& store) { return store.save_message(message); });
        });
      },
      asio::use_future);
  // get() also rethrows an exception from the task; the test catches a save that returned a
  // failure.
  if (!saved.get()) throw std::runtime_error("save failed");
}

enum class SavePath { StoreThread, BlockingPool };

void save_beside_thumbnails(benchmark::State& state, SavePath path, bool loaded) {
  varnik::runtime::Runtime rt;  // the app's own sizes: 2 workers, 4 blocking threads
  varnik::db::AppState app_state;
  // The three cases share this file, so a later one starts with the rows the earlier ones saved.
  app_state.db = cached_store(cached_folder(0, true, "beside"));
  (void)photo();
  // With BlockingPool the save queues among the thumbnails, which always run on the blocking pool.
  asio::thread_pool& pool = path == SavePath::StoreThread ? rt.store_pool() : rt.blocking_pool();
  std::optional<ThumbnailLoad> load;
  if (loaded) load.emplace(rt.blocking_pool());
  for (auto _ : state) save_from_task(rt, pool, app_state, next_message(next_number()));
  // Stops the load while the runtime and its pool still exist. The timed loop is over, so the wait
  // is not measured.
  load.reset();
  state.SetItemsProcessed(state.iterations());
}

// Relies on names of the form op/kind/size: "save_message/store/rows:0" is compared with
// "save_message/floor/rows:0". Keep to that form when registering a case that has a floor.
void print_ratios(const varnik::bench::TimesReporter& reporter) {
  std::printf("\ntime per call relative to the floor (same SQL through the C API):\n");
  for (const auto& [name, time] : reporter.times()) {
    const auto first = name.find('/');
    // For a name without a slash, first + 1 wraps to 0 and this search fails too, so the name is
    // skipped below.
    const auto second = name.find('/', first + 1);
    if (second == std::string::npos) continue;  // no floor beside it
    const std::string kind = name.substr(first + 1, second - first - 1);
    if (kind == "floor") continue;
    const std::string floor = name.substr(0, first + 1) + "floor" + name.substr(second);
    // A case whose floor has no recorded time is left out, for instance when only some cases were
    // run.
    if (const auto floor_time = reporter.time_of(floor)) {
      std::printf("  %-48s %10.2fx\n", name.c_str(), time / *floor_time);
    }
  }
  const auto idle = reporter.time_of("save_message_command/idle");
  // Without an idle time there is nothing to divide by, so the second table is omitted.
  if (!idle) return;
  std::printf(
      "\nsave_message latency relative to idle (goal: within 1.5x while %d thumbnails "
      "are made):\n",
      kThumbnailsInFlight);
  for (const char* name : {"save_message_command/20_thumbnails",
                           "save_message_command/on_blocking_pool/20_thumbnails"}) {
    if (const auto time = reporter.time_of(name)) {
      std::printf("  %-48s %10.2fx\n", name, *time / *idle);
    }
  }
}

void register_all() {
  using benchmark::RegisterBenchmark;
  for (const std::int64_t rows : {std::int64_t{0}, std::int64_t{100'000}, kBigConversation}) {
    const std::string suffix = "/rows:" + std::to_string(rows);
    // `rows` is captured by value because the case runs after this loop has ended.
    RegisterBenchmark(("save_message/store" + suffix).c_str(), [rows](benchmark::State& s) {
      save_store(s, rows);
    })->Unit(benchmark::kMicrosecond);
    RegisterBenchmark(("save_message/floor" + suffix).c_str(), [rows](benchmark::State& s) {
      save_floor(s, rows, true);
    })->Unit(benchmark::kMicrosecond);
    // Left out for an empty file, where there are no filled rows to search.
    if (rows > 0) {
      // Fixed counts, 20 at 1M rows and 200 at 100k, stop the library from choosing a long run for
      // these cases.
      RegisterBenchmark(("save_message/no_speed_indexes" + suffix).c_str(),
                        [rows](benchmark::State& s) { save_floor(s, rows, false); })
          ->Unit(benchmark::kMicrosecond)
          ->Iterations(rows >= kBigConversation ? 20 : 200);
    }
  }
  for (const std::int64_t offset : {std::int64_t{0}, std::int64_t{10'000}}) {
    const std::string suffix = "/offset:" + std::to_string(offset);
    RegisterBenchmark(("get_messages/store" + suffix).c_str(), [offset](benchmark::State& s) {
      page_store(s, offset);
    })->Unit(benchmark::kMicrosecond);
    RegisterBenchmark(("get_messages/floor" + suffix).c_str(), [offset](benchmark::State& s) {
      page_floor(s, offset, true);
    })->Unit(benchmark::kMicrosecond);
    RegisterBenchmark(("get_messages/no_speed_indexes" + suffix).c_str(),
                      [offset](benchmark::State& s) { page_floor(s, offset, false); })
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(5);
  }
  // Real time is used because the save happens on other threads, and the benchmark thread's CPU
  // time would miss most of it.
  RegisterBenchmark(
      "save_message_command/idle",
      [](benchmark::State& s) { save_beside_thumbnails(s, SavePath::StoreThread, false); })
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime()
      ->Iterations(2000);
  RegisterBenchmark(
      "save_message_command/20_thumbnails",
      [](benchmark::State& s) { save_beside_thumbnails(s, SavePath::StoreThread, true); })
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime()
      ->Iterations(2000);
  RegisterBenchmark(
      "save_message_command/on_blocking_pool/20_thumbnails",
      [](benchmark::State& s) { save_beside_thumbnails(s, SavePath::BlockingPool, true); })
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime()
      ->Iterations(20);
  // The row count in this name and the next is written by hand and must follow kBigConversation.
  RegisterBenchmark("get_first_gap_seq/store/rows:1000000", gap_store)
      ->Unit(benchmark::kMillisecond);
  RegisterBenchmark("get_first_gap_seq/floor/rows:1000000", gap_floor)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  return varnik::bench::run_benchmarks(argc, argv, register_all, print_ratios);
}
