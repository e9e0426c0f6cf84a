#include "count_cache.h"

#include <optional>

namespace cartulo {

namespace {

// Every row of `sql` as key (column 0) and count (column 1), added to `out`.
Status read_counts(Connection& db, std::string_view sql, CountCache::Counts& out) {
    auto stmt = db.prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    return stmt->each([&](const Row& row) -> Status {
        std::string key;
        int64_t count = 0;
        if (auto read = row.read(0, key, count); !read) return read;
        out.insert_or_assign(std::move(key), count);
        return {};
    });
}

// Both use their helper index when it exists, reading no table row.
constexpr std::string_view all_tags_sql = "SELECT tag_id, COUNT(*) FROM document_tags GROUP BY tag_id";
constexpr std::string_view categories_sql =
    "SELECT category_id, COUNT(*) FROM documents WHERE deleted_at IS NULL AND category_id IS NOT NULL "
    "GROUP BY category_id";

}  // namespace

void CountCache::forget() {
    tags_ = {};
    categories_ = {};
}

Result<std::vector<int64_t>> CountCache::tag_links(Connection& db, bool keep, std::span<const std::string> tag_ids) {
    std::vector<int64_t> out;
    std::optional<Statement> count_one;
    for (const auto& tag_id : tag_ids) {
        if (keep) {
            if (auto it = tags_.counts.find(tag_id); it != tags_.counts.end()) {
                out.push_back(it->second);
                continue;
            }
            if (tags_.complete) {
                out.push_back(0);
                continue;
            }
        }
        if (!count_one) {
            auto stmt = db.prepare("SELECT COUNT(*) FROM document_tags WHERE tag_id = ?1");
            if (!stmt) return std::unexpected(stmt.error());
            count_one.emplace(std::move(*stmt));
        }
        count_one->bind(1, tag_id);
        auto count = count_one->first([](const Row& row) { return row.int64(0); });
        if (!count) return std::unexpected(count.error());
        if (keep) tags_.counts.emplace(tag_id, *count);
        out.push_back(*count);
    }
    return out;
}

Result<const CountCache::Counts*> CountCache::whole(Connection& db, bool keep, Table& table, std::string_view sql) {
    if (keep && table.complete) return &table.counts;
    Counts& out = keep ? table.counts : uncached_;
    out.clear();
    if (auto read = read_counts(db, sql, out); !read) {
        out.clear();
        return std::unexpected(read.error());
    }
    table.complete = keep;
    return &out;
}

Result<const CountCache::Counts*> CountCache::all_tag_links(Connection& db, bool keep) {
    return whole(db, keep, tags_, all_tags_sql);
}

Result<const CountCache::Counts*> CountCache::live_documents_by_category(Connection& db, bool keep) {
    return whole(db, keep, categories_, categories_sql);
}

}  // namespace cartulo
