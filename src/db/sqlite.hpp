#pragma once

// A thin RAII layer over the SQLite C API: a connection, prepared statements with values bound
// by position (never spliced into SQL text) and cells read strictly by their storage class.
// Not thread-safe by itself: the store that owns a connection serialises its use.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "runtime/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace varnik::db::sqlite {

// A cell's storage class, as SQLite reports it.
enum class StorageClass { Integer, Real, Text, Blob, Null };

std::string_view storage_class_name(StorageClass kind);

class Statement {
 public:
  Statement() = default;
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters are numbered from 1.
  Status bind(int index, std::int64_t value);
  Status bind(int index, std::string_view text);
  Status bind_null(int index);
  template <class T>
  Status bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind_null(index);
  }
  Status bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Status bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Status bind(int index, std::int32_t value) { return bind(index, std::int64_t{value}); }

  // Binds every value in order, from ?1 on.
  template <class... Values>
  Status bind_all(const Values&... values) {
    Status status;
    [[maybe_unused]] int index = 0;
    (void)((status = bind(++index, values), status.ok()) && ...);
    return status;
  }

  // Advances: true with a row to read, false when done; the error is SQLite's message.
  Result<bool> step();
  // Steps until done, for statements that return no rows worth reading.
  Status run();

  // Cells of the current row; columns are numbered from 0. The readers fail with a message
  // that names the column and the storage class found.
  StorageClass column_class(int column) const;
  std::string column_name(int column) const;
  Result<std::string> text(int column) const;
  Result<std::optional<std::string>> optional_text(int column) const;
  Result<std::int64_t> int64(int column) const;
  Result<std::optional<std::int64_t>> optional_int64(int column) const;
  Result<std::int32_t> int32(int column) const;
  Result<std::optional<std::int32_t>> optional_int32(int column) const;

  // Back to before the first step, with every parameter unbound.
  void reset();

 private:
  friend class Connection;
  Statement(sqlite3_stmt* handle, sqlite3* db) : handle_(handle), db_(db) {}
  Error type_error(int column) const;
  Error range_error(int column, std::int64_t value) const;
  sqlite3_stmt* handle_ = nullptr;
  sqlite3* db_ = nullptr;
};

// A statement lent from a connection's cache; it is reset (bindings cleared) when the loan
// ends, so the next user starts clean.
class CachedStatement {
 public:
  explicit CachedStatement(Statement& statement) : statement_(&statement) {}
  ~CachedStatement() {
    if (statement_ != nullptr) statement_->reset();
  }
  CachedStatement(CachedStatement&& other) noexcept : statement_(other.statement_) {
    other.statement_ = nullptr;
  }
  CachedStatement& operator=(CachedStatement&&) = delete;
  CachedStatement(const CachedStatement&) = delete;
  CachedStatement& operator=(const CachedStatement&) = delete;

  Statement& operator*() const { return *statement_; }
  Statement* operator->() const { return statement_; }

 private:
  Statement* statement_;
};

class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // sqlite3_open_v2 with these flags; on failure the connection is closed and the error is
  // SQLite's message (callers that must not show it replace it).
  static Result<Connection> open(const std::filesystem::path& path, int flags);

  void set_extended_result_codes(bool on);
  void set_busy_timeout(int milliseconds);

  // Runs a batch of statements with no parameters.
  Status exec(const char* sql);
  // A statement prepared for one use.
  Result<Statement> prepare(std::string_view sql);
  // A statement prepared on first use and kept for the connection's life.
  Result<CachedStatement> cached(std::string_view sql);

  // Rows changed by the last INSERT, UPDATE or DELETE.
  std::int64_t changes() const;
  bool in_transaction() const;
  std::string last_error() const;
  // The primary result code of the last call that failed on this connection (SQLITE_CORRUPT,
  // SQLITE_NOTADB, ...), SQLITE_OK when the last call succeeded.
  int last_error_code() const;
  sqlite3* handle() const { return db_; }

 private:
  void close();
  sqlite3* db_ = nullptr;
  // Destroyed (finalised) before the connection closes.
  std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
};

// BEGIN IMMEDIATE … COMMIT; rolled back unless committed.
class Transaction {
 public:
  static Result<Transaction> begin(Connection& connection);
  ~Transaction();
  Transaction(Transaction&& other) noexcept : connection_(other.connection_) {
    other.connection_ = nullptr;
  }
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  Status commit();

 private:
  explicit Transaction(Connection& connection) : connection_(&connection) {}
  Connection* connection_;
};

// SAVEPOINT … RELEASE inside an open transaction: rolled back to where it began (and
// released) unless released.
class Savepoint {
 public:
  static Result<Savepoint> begin(Connection& connection);
  ~Savepoint();
  Savepoint(Savepoint&& other) noexcept : connection_(other.connection_) {
    other.connection_ = nullptr;
  }
  Savepoint& operator=(Savepoint&&) = delete;
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;

  Status release();

 private:
  explicit Savepoint(Connection& connection) : connection_(&connection) {}
  Connection* connection_;
};

}  // namespace varnik::db::sqlite
