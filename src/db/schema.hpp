#pragma once

// The file format of chat.db: the tables and indexes of a new file and the additive
// migrations that bring an older file up to date. Migrations only add tables, columns and
// indexes; no data is changed or removed.

#include <string>
#include <vector>

#include "db/sqlite.hpp"
#include "runtime/result.hpp"

namespace varnik::db {

// Creates what is missing and adds missing columns, in the order that gives a new file its
// columns in their specified order. Statements that completed before a failure stay.
Status migrate_schema(sqlite::Connection& connection);

// The current column names of `conversations`; a name that does not read as text is skipped,
// a failure while stepping ends the list there.
Result<std::vector<std::string>> list_table_columns(sqlite::Connection& connection);

}  // namespace varnik::db
