#pragma once

// Helpers of the store tests: a temporary folder, a raw SQLite connection beside the store's
// own (to build old files, inspect the schema and plant faults) and a message factory.

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "db/records.hpp"

namespace varnik::db::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "varnik-db-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code error;
    // Give back write permission that a test took away, then remove everything.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, error);
    }
    std::filesystem::remove_all(path_, error);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A second connection to a database file, for the test's own SQL.
class RawDb {
 public:
  explicit RawDb(const std::filesystem::path& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("open failed");
    sqlite3_busy_timeout(db_, 5000);
  }
  ~RawDb() { sqlite3_close(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  void exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = message ? message : "?";
      sqlite3_free(message);
      throw std::runtime_error("exec failed: " + text);
    }
  }

  // Every row of a query, each cell as text (NULL as "NULL").
  std::vector<std::vector<std::string>> rows(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(db_));
    }
    std::vector<std::vector<std::string>> out;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const auto* text = sqlite3_column_text(statement, i);
        row.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
      }
      out.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return out;
  }

  // The first cell of the first row.
  std::string value(const std::string& sql) {
    auto all = rows(sql);
    return all.empty() || all[0].empty() ? "<no row>" : all[0][0];
  }

  // The column names of a table, in order.
  std::vector<std::string> columns(const std::string& table) {
    std::vector<std::string> names;
    for (auto& row : rows("SELECT name FROM pragma_table_info('" + table + "')")) {
      names.push_back(row[0]);
    }
    return names;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Runs a script through the sqlite3 command-line tool, as an older program would have made
// the file.
inline void sqlite3_tool(const std::filesystem::path& file, const std::string& script) {
  const std::filesystem::path script_file = file.parent_path() / "script.sql";
  std::ofstream(script_file) << script;
  const std::string command =
      "sqlite3 -bail '" + file.string() + "' < '" + script_file.string() + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("sqlite3 tool failed");
  std::filesystem::remove(script_file);
}

inline SaveMessageInput message(std::string id, std::string conversation, std::int64_t created_at,
                                std::optional<std::int64_t> seq = std::nullopt,
                                std::int32_t status = 1) {
  SaveMessageInput m;
  m.id = std::move(id);
  m.conversation_id = std::move(conversation);
  m.sender_id = "u1";
  m.content = "hello";
  m.msg_type = "text";
  m.created_at = created_at;
  m.message_seq = seq;
  m.status = status;
  return m;
}

}  // namespace varnik::db::testing
