// Whether the database still holds what a cache read from it.
#pragma once

#include <cstdint>

#include "cartulo/sqlite.h"

namespace cartulo {

// Belongs to one connection. `unchanged` is true while no other connection has committed
// since the last call (PRAGMA data_version) and this one has changed no row
// (sqlite3_total_changes64); on false the caller reads its cache again. Inside a write
// transaction it is always false and remembers nothing: the transaction's own changes may
// still roll back, so nothing read then may be kept.
class ChangeStamp {
public:
    Result<bool> unchanged(Connection& db);
    // True inside a write transaction, where a cache is read for one use and not kept.
    static bool in_write_transaction(Connection& db);

private:
    int64_t data_version_ = -1;
    int64_t total_changes_ = -1;
};

}  // namespace cartulo
