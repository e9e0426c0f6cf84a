#include "contact_cache.h"

namespace cartulo {

void ContactCache::forget() {
    contacts_.clear();
    complete_ = false;
}

Result<const std::vector<Contact>*> ContactCache::all(Connection& db, bool keep) {
    if (keep && complete_) return &contacts_;
    forget();
    auto stmt = db.prepare("SELECT " + contact_projection + " FROM contacts c ORDER BY c.name, c.rowid");
    if (!stmt) return std::unexpected(stmt.error());
    auto rows = stmt->collect([](const Row& row) { return contact_from_row(row); });
    if (!rows) return std::unexpected(rows.error());
    contacts_ = std::move(*rows);
    complete_ = keep;
    return &contacts_;
}

}  // namespace cartulo
