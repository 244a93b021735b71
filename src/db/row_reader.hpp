#pragma once

// Reading query results into records: one cell into one field, every row of a query.

#include <utility>
#include <vector>

#include "db/sqlite.hpp"
#include "runtime/result.hpp"

namespace varnik::db {

template <class T>
Status read_cell(Result<T> cell, T& out) {
  if (!cell) return cell.take_error();
  out = std::move(cell).value();
  return ok();
}

// Every row of a stepped statement, read by `read`; the first row that does not read fails
// the whole, so no partial list is answered.
template <class Row, class ReadRow>
Result<std::vector<Row>> read_all(sqlite::Statement& statement, ReadRow read) {
  std::vector<Row> rows;
  for (;;) {
    Result<bool> row = statement.step();
    if (!row) return row.take_error();
    if (!*row) return rows;
    Result<Row> value = read(statement);
    if (!value) return value.take_error();
    rows.push_back(std::move(value).value());
  }
}

}  // namespace varnik::db
