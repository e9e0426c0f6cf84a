// Opening the vault database and bringing its schema to the current version through the
// `_migrations` ledger that the desktop application shares.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cartulo/sqlite.h"

namespace cartulo {

struct Migration {
    int version;
    std::string_view description;
    std::string_view sql;  // one or more statements, split by split_statements
};

// The 22 migrations, in ascending version order.
std::span<const Migration> migrations();

// Splits a migration's SQL text into statements: comment lines and trailing "--" comments
// dropped, lines joined with single spaces, and a trigger (a line containing BEGIN up to a
// line ending in END;) kept whole with its inner semicolons.
std::vector<std::string> split_statements(std::string_view sql);

// Opens (creating if needed) the database at `path` with sqlite-vec registered, write-ahead
// logging and foreign keys on, and applies the pending migrations of migrations().
Result<Connection> init_db(const std::string& path);

// Opens a further connection to a database that init_db has already brought up to date, for
// reading only: the same extensions, functions and page cache size, no migrations. In
// write-ahead logging such connections read beside the one that writes.
Result<Connection> open_reader(const std::string& path);

// The ledger part of init_db on an open connection, with the migration list as a parameter
// so that tests can run lists of their own. Progress lines go to standard error.
Status apply_migrations(Connection& db, std::span<const Migration> list);

// Creates, where missing, the indexes named mcp_idx_* that keep the tools' statements cheap
// on large vaults. They change no answer and are not recorded in the migration ledger.
Status create_helper_indexes(Connection& db);

}  // namespace cartulo
