#pragma once

// A store file that SQLite calls damaged. The store is a cache of what the chat service holds:
// a damaged chat.db is moved aside, kept for a look later, and a new one takes its place, whose
// history comes back through the service's sync. Nothing here decides when; open_chat_db does.

#include <chrono>
#include <filesystem>

#include "runtime/result.hpp"

namespace varnik::db {

// Whether an SQLite result code says that the file itself is damaged: not a database at all
// (SQLITE_NOTADB) or a database whose pages do not hold together (SQLITE_CORRUPT).
bool is_damage_code(int sqlite_code);

// Renames `db_file` to "<name>.corrupt-<UTC time>" (a number appended when that name is
// taken) and its "-wal" and "-shm" files beside it with the same new name, so that the three
// still open together. A log left behind that cannot be moved is removed: the new store must
// not replay the old one's pages. Answers the new path of the database file. Fails when no
// free name is found (the folder cannot be looked at, or a hundred names are taken) or the
// database file cannot be moved (then nothing has moved), or when a log can be neither moved
// nor removed (then no new store may be opened in its place).
Result<std::filesystem::path> move_damaged_store_aside(const std::filesystem::path& db_file,
                                                       std::chrono::system_clock::time_point now);

}  // namespace varnik::db
