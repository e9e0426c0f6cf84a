#include "change_stamp.h"

#include <sqlite3.h>

namespace cartulo {

bool ChangeStamp::in_write_transaction(Connection& db) {
    return sqlite3_txn_state(db.handle(), nullptr) == SQLITE_TXN_WRITE;
}

Result<bool> ChangeStamp::unchanged(Connection& db) {
    auto stmt = db.prepare("PRAGMA data_version");
    if (!stmt) return std::unexpected(stmt.error());
    auto version = stmt->first([](const Row& row) { return row.int64(0); });
    if (!version) return std::unexpected(version.error());
    const int64_t changes = sqlite3_total_changes64(db.handle());
    if (*version == data_version_ && changes == total_changes_) return true;
    data_version_ = *version;
    total_changes_ = changes;
    return false;
}

}  // namespace cartulo
