// Whether the database still holds what a cache read from it.
#pragma once

#include <cstdint>

#include "cartulo/sqlite.h"

namespace cartulo {

// Belongs to one connection, with the caches it guards (a store handle's Kept). `still_valid` is false inside a write
// transaction, whose own changes may still roll back: what is read then is used once and not
// kept. Otherwise it is true, after calling `forget` when another connection has committed
// since the last call (PRAGMA data_version) or this one has changed a row
// (sqlite3_total_changes64), so that the cache reads again.
class ChangeStamp {
public:
    template <class Forget>
    Result<bool> still_valid(Connection& db, Forget forget) {
        if (in_write_transaction(db)) return false;
        auto same = unchanged(db);
        if (!same) return std::unexpected(same.error());
        if (!*same) forget();
        return true;
    }

private:
    static bool in_write_transaction(Connection& db);
    Result<bool> unchanged(Connection& db);

    int64_t data_version_ = -1;
    int64_t total_changes_ = -1;
};

}  // namespace cartulo
