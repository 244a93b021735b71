/*
 * Turns SQLite's C return codes into Result and Status values and ties its handles to object
 * lifetimes. A Connection hands out Statements, fresh from prepare or lent from its cache; values
 * are bound, step moves to a row, and the cell readers check the storage class before they
 * convert. Each Statement keeps a raw database pointer for its error texts. Transaction and
 * Savepoint work through exec and undo their work on destruction unless commit or release was
 * called first.
 */
#include "db/sqlite.hpp"

#include <limits>
#include <utility>

#include <fmt/format.h>
#include <sqlite3.h>

namespace varnik::db::sqlite {
namespace {

// SQLite keeps one message per connection, for its most recent call, so call this straight after
// the failure, before anything else uses the connection.
Error sqlite_error(sqlite3* db) {
  return fail(db != nullptr ? sqlite3_errmsg(db) : "out of memory");
}

}  // namespace

std::string_view storage_class_name(StorageClass kind) {
  switch (kind) {
    case StorageClass::Integer:
      return "Integer";
    case StorageClass::Real:
      return "Real";
    case StorageClass::Text:
      return "Text";
    case StorageClass::Blob:
      return "Blob";
    case StorageClass::Null:
      return "Null";
  }
  // Reached only by a value outside the enumerators; with no default label, the compiler can warn
  // when an enumerator has no case.
  return "Unknown";
}

// --- Statement ---

Statement::~Statement() {
  if (handle_ != nullptr) sqlite3_finalize(handle_);
}

// The handle is taken out of the source, so exactly one of the two objects finalizes it.
Statement::Statement(Statement&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), db_(other.db_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  // Without this check a self-move would finalize the handle and then keep the dead pointer.
  if (this != &other) {
    if (handle_ != nullptr) sqlite3_finalize(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    db_ = other.db_;
  }
  return *this;
}

Status Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(handle_, index, value) != SQLITE_OK) return sqlite_error(db_);
  return ok();
}

// The length is passed along, so the view needs no terminating NUL.
Status Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT: SQLite copies the text, so the caller's buffer may go at once.
  if (sqlite3_bind_text64(handle_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8) != SQLITE_OK) {
    return sqlite_error(db_);
  }
  return ok();
}

Status Statement::bind_null(int index) {
  if (sqlite3_bind_null(handle_, index) != SQLITE_OK) return sqlite_error(db_);
  return ok();
}

Result<bool> Statement::step() {
  const int rc = sqlite3_step(handle_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return sqlite_error(db_);
}

// Rows are discarded. The statement is not reset here, so call reset() before binding it again; a
// CachedStatement does so when its loan ends.
Status Statement::run() {
  for (;;) {
    Result<bool> row = step();
    if (!row) return row.take_error();
    if (!*row) return ok();
  }
}

StorageClass Statement::column_class(int column) const {
  switch (sqlite3_column_type(handle_, column)) {
    case SQLITE_INTEGER:
      return StorageClass::Integer;
    case SQLITE_FLOAT:
      return StorageClass::Real;
    case SQLITE_TEXT:
      return StorageClass::Text;
    case SQLITE_BLOB:
      return StorageClass::Blob;
    default:
      return StorageClass::Null;
  }
}

// SQLite returns null when it runs out of memory, and a std::string must not be built from null.
std::string Statement::column_name(int column) const {
  const char* name = sqlite3_column_name(handle_, column);
  return name != nullptr ? name : "";
}

// Reading a NULL cell of a first column called id as text gives "Invalid column type Null at
// index: 0, name: id".
Error Statement::type_error(int column) const {
  return fail(fmt::format("Invalid column type {} at index: {}, name: {}",
                          storage_class_name(column_class(column)), column, column_name(column)));
}

Error Statement::range_error(int column, std::int64_t value) const {
  return fail(fmt::format("Integer {} out of range at index {}, name: {}", value, column,
                          column_name(column)));
}

// Strict: an integer 5 is refused, though SQLite itself would convert it to "5".
Result<std::string> Statement::text(int column) const {
  if (column_class(column) != StorageClass::Text) return type_error(column);
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(handle_, column));
  // Asked after sqlite3_column_text, so the count belongs to the UTF-8 form just fetched. Using it
  // instead of a terminator keeps NUL bytes inside the text.
  const int size = sqlite3_column_bytes(handle_, column);
  return std::string(bytes != nullptr ? bytes : "", static_cast<std::size_t>(size));
}

// Only NULL becomes an empty optional; any other class that is not text still fails through
// text().
Result<std::optional<std::string>> Statement::optional_text(int column) const {
  if (column_class(column) == StorageClass::Null) return std::optional<std::string>();
  Result<std::string> value = text(column);
  if (!value) return value.take_error();
  return std::optional<std::string>(std::move(value).value());
}

// A Real cell fails even when it holds a whole number such as 3.0; nothing is rounded.
Result<std::int64_t> Statement::int64(int column) const {
  if (column_class(column) != StorageClass::Integer) return type_error(column);
  return static_cast<std::int64_t>(sqlite3_column_int64(handle_, column));
}

Result<std::optional<std::int64_t>> Statement::optional_int64(int column) const {
  if (column_class(column) == StorageClass::Null) return std::optional<std::int64_t>();
  Result<std::int64_t> value = int64(column);
  if (!value) return value.take_error();
  return std::optional<std::int64_t>(*value);
}

Result<std::int32_t> Statement::int32(int column) const {
  Result<std::int64_t> value = int64(column);
  if (!value) return value.take_error();
  // Checked before the cast, which would otherwise change the value silently: 2147483647 passes,
  // 2147483648 gives the range error.
  if (*value < std::numeric_limits<std::int32_t>::min() ||
      *value > std::numeric_limits<std::int32_t>::max()) {
    return range_error(column, *value);
  }
  return static_cast<std::int32_t>(*value);
}

Result<std::optional<std::int32_t>> Statement::optional_int32(int column) const {
  if (column_class(column) == StorageClass::Null) return std::optional<std::int32_t>();
  Result<std::int32_t> value = int32(column);
  if (!value) return value.take_error();
  return std::optional<std::int32_t>(*value);
}

void Statement::reset() {
  // The return code is ignored because it only repeats the failure of the last step, which step()
  // has already reported. sqlite3_reset keeps the bindings, hence the separate call to clear them.
  sqlite3_reset(handle_);
  sqlite3_clear_bindings(handle_);
}

// --- Connection ---

Connection::~Connection() {
  close();
}

// The cached statements stay valid, since they point at the sqlite3 handle, which moves unchanged,
// and not at the Connection object.
Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), cache_(std::move(other.cache_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
  }
  return *this;
}

// Cached statements are finalized first. A Statement from prepare() may still be alive:
// sqlite3_close_v2 then puts off the real close until the last one is finalized. Calling this
// twice is harmless, as the handle is nulled.
void Connection::close() {
  cache_.clear();
  if (db_ != nullptr) sqlite3_close_v2(std::exchange(db_, nullptr));
}

Result<Connection> Connection::open(const std::filesystem::path& path, int flags) {
  const std::string& name = path.native();
  // c_str() would end at the NUL, and SQLite would open a different, shorter path.
  if (name.find('\0') != std::string::npos) return fail("path contains a NUL character");
  Connection connection;
  const int rc = sqlite3_open_v2(name.c_str(), &connection.db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually supplies a handle even when opening fails. The message is read from it here,
    // before the local connection's destructor closes it; without a handle, the text comes from
    // the result code.
    Error error =
        connection.db_ != nullptr ? fail(sqlite3_errmsg(connection.db_)) : fail(sqlite3_errstr(rc));
    return error;
  }
  return connection;
}

void Connection::set_extended_result_codes(bool on) {
  sqlite3_extended_result_codes(db_, on ? 1 : 0);
}

void Connection::set_busy_timeout(int milliseconds) {
  sqlite3_busy_timeout(db_, milliseconds);
}

// Stops at the first statement that fails; earlier ones in the batch keep their effect unless a
// surrounding transaction is rolled back.
Status Connection::exec(const char* sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return ok();
  // Copied before the free below, because SQLite allocated the message and the caller must release
  // it.
  std::string text = message != nullptr ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return fail(std::move(text));
}

// Compiles only the first statement in the text; anything after it is ignored, so use exec for a
// batch.
Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* handle = nullptr;
  const int rc =
      sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), 0, &handle, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(handle);
    return sqlite_error(db_);
  }
  return Statement(handle, db_);
}

// The key is the exact SQL text, so a difference in spacing makes a second entry. Two loans of the
// same text share one statement and its bindings: end the first before taking the second. A failed
// prepare leaves nothing in the cache.
Result<CachedStatement> Connection::cached(std::string_view sql) {
  auto it = cache_.find(std::string(sql));
  if (it == cache_.end()) {
    sqlite3_stmt* handle = nullptr;
    // SQLITE_PREPARE_PERSISTENT tells SQLite that the statement will be kept for long and reused
    // often.
    const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &handle, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(handle);
      return sqlite_error(db_);
    }
    // Held through unique_ptr, so its address survives a rehash while it is on loan. The Statement
    // is built here and moved in because make_unique cannot reach the private constructor.
    it =
        cache_.emplace(std::string(sql), std::make_unique<Statement>(Statement(handle, db_))).first;
  }
  return CachedStatement(*it->second);
}

std::int64_t Connection::changes() const {
  return sqlite3_changes64(db_);
}

// Autocommit is off from BEGIN until the transaction ends, so zero means one is open. SQLite can
// end a transaction itself after some errors, which is why the destructors below ask first.
bool Connection::in_transaction() const {
  return sqlite3_get_autocommit(db_) == 0;
}

std::string Connection::last_error() const {
  return sqlite3_errmsg(db_);
}

// The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT, 517, becomes 5,
// SQLITE_BUSY.
int Connection::last_error_code() const {
  return sqlite3_errcode(db_) & 0xff;
}

// --- Transaction ---

Result<Transaction> Transaction::begin(Connection& connection) {
  // IMMEDIATE takes the write lock now, so a competing writer shows up here and not at a later
  // write.
  if (Status status = connection.exec("BEGIN IMMEDIATE"); !status) return status.take_error();
  return Transaction(connection);
}

Transaction::~Transaction() {
  if (connection_ != nullptr && connection_->in_transaction()) {
    (void)connection_->exec("ROLLBACK");
  }
}

Status Transaction::commit() {
  // Cleared first, so the destructor has nothing left to undo. Call commit() once only: a second
  // call would go through a null pointer.
  Connection* connection = std::exchange(connection_, nullptr);
  Status status = connection->exec("COMMIT");
  // A failed COMMIT (a busy reader, say) leaves the transaction open: end it here.
  if (!status && connection->in_transaction()) (void)connection->exec("ROLLBACK");
  return status;
}

// --- Savepoint ---

namespace {
constexpr const char* kSavepoint = "SAVEPOINT one_step";
constexpr const char* kReleaseSavepoint = "RELEASE one_step";
// ROLLBACK TO undoes the changes but leaves the savepoint on the stack, so it must be released as
// well. With nested savepoints of this name, SQLite picks the innermost.
constexpr const char* kUndoSavepoint = "ROLLBACK TO one_step; RELEASE one_step";
}  // namespace

Result<Savepoint> Savepoint::begin(Connection& connection) {
  if (Status status = connection.exec(kSavepoint); !status) return status.take_error();
  return Savepoint(connection);
}

Savepoint::~Savepoint() {
  // a failure that ended the whole transaction has taken the savepoint with it
  if (connection_ != nullptr && connection_->in_transaction()) {
    (void)connection_->exec(kUndoSavepoint);
  }
}

// As in commit(), the pointer is cleared first and the call is good for once. The status returned
// is that of the failed RELEASE, not of the undo after it.
Status Savepoint::release() {
  Connection* connection = std::exchange(connection_, nullptr);
  Status status = connection->exec(kReleaseSavepoint);
  if (!status && connection->in_transaction()) (void)connection->exec(kUndoSavepoint);
  return status;
}

}  // namespace varnik::db::sqlite
