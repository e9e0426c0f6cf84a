#include "cartulo/taxonomy.h"

#include <algorithm>
#include <initializer_list>

#include "cartulo/clock.h"
#include "cartulo/uuid.h"
#include "kept.h"

namespace cartulo {

namespace {

// Prepares `sql`, binds `args` as ?1, ?2, ... in order and runs it to completion.
template <class... Args>
Status run(Connection& db, std::string_view sql, const Args&... args) {
    auto stmt = db.prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    int index = 0;
    (stmt->bind(++index, args), ...);
    auto done = stmt->execute();
    if (!done) return std::unexpected(done.error());
    return {};
}

// The rows of `sql` in the stretch `window` picks, read with `read`, and whether more follow.
template <class Read>
auto read_window(Connection& db, std::string sql, Window window, Read read) {
    auto stmt = db.prepare(sql + "\nLIMIT ?1 OFFSET ?2");
    using T = typename std::invoke_result_t<Read, const Row&>::value_type;
    using Listed = Result<Page<T>>;
    if (!stmt) return Listed(std::unexpected(stmt.error()));
    stmt->bind(1, window.probe()).bind(2, window.offset);
    auto rows = stmt->collect(read);
    if (!rows) return Listed(std::unexpected(rows.error()));
    return Listed(page_of(std::move(*rows), window.limit));
}

// The stretch of `all` that `window` picks, and whether more follow.
template <class T>
PageView<T> window_of(const std::vector<T>& all, Window window) {
    const size_t from = std::min(all.size(), static_cast<size_t>(std::max<int64_t>(window.offset, 0)));
    size_t to = all.size();
    if (window.limit >= 0) to = std::min(to, from + static_cast<size_t>(window.limit));
    return {std::span<const T>(all).subspan(from, to - from), to < all.size()};
}

// Runs the statements, each binding `id` as ?1, in one transaction, so that a failure of a
// later one does not leave the earlier ones' changes behind.
Status run_together(Connection& db, std::string_view id, std::initializer_list<std::string_view> statements) {
    if (auto begun = db.execute("BEGIN IMMEDIATE"); !begun) return begun;
    for (auto sql : statements) {
        if (auto done = run(db, sql, id); !done) {
            (void)db.execute("ROLLBACK");  // fails harmlessly when SQLite already rolled back
            return done;
        }
    }
    if (auto committed = db.execute("COMMIT"); !committed) {
        (void)db.execute("ROLLBACK");
        return committed;
    }
    return {};
}

struct OptionalColumn {
    std::string_view name;
    const FieldUpdate& update;
};

// "UPDATE {table} SET name = ?1[, {column} = ?k ...] WHERE {key} = ?n": a column whose update is
// given is set (a contained null clears it); the others keep their stored values. Table and
// column names are constants of this file, never caller text.
Status update_named_row(Connection& db, std::string_view table, std::string_view key, std::string_view id,
                        std::string_view name, std::initializer_list<OptionalColumn> columns) {
    std::string sql = "UPDATE " + std::string(table) + " SET name = ?1";
    int index = 1;
    for (const auto& c : columns) {
        if (!c.update.is_absent()) sql += ", " + std::string(c.name) + " = ?" + std::to_string(++index);
    }
    sql += " WHERE " + std::string(key) + " = ?" + std::to_string(++index);

    auto stmt = db.prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    index = 0;
    stmt->bind(++index, name);
    for (const auto& c : columns) {
        if (!c.update.is_absent()) stmt->bind(++index, c.update.to_optional());
    }
    stmt->bind(++index, id);
    auto done = stmt->execute();
    if (!done) return std::unexpected(done.error());
    return {};
}

// The highest sort order plus one; 1 when there is none or it cannot be read, so that a
// category can always be created.
int64_t next_sort_order(Connection& db) {
    auto stmt = db.prepare("SELECT COALESCE(MAX(sort_order), 0) FROM categories");
    if (!stmt) return 1;
    auto max = stmt->first([](const Row& row) { return row.int64(0); });
    return max ? *max + 1 : 1;
}

// Runs `read(keep)` in one snapshot, `keep` saying whether what the handle keeps may serve it.
template <class Read>
auto with_kept(Store& store, Read read) -> decltype(read(true)) {
    Connection& db = store.db();
    return in_one_snapshot(db, [&]() -> decltype(read(true)) {
        auto keep = store.kept().check(db);
        if (!keep) return std::unexpected(keep.error());
        return read(*keep);
    });
}

int64_t count_of(const CountCache::Counts& counts, const std::string& key) {
    auto it = counts.find(key);
    return it == counts.end() ? 0 : it->second;
}

}  // namespace

// --- Tags --------------------------------------------------------------------------------

Result<Page<Tag>> list_tags(Store& store, Window window) {
    return with_kept(store, [&](bool keep) -> Result<Page<Tag>> {
        auto links = store.kept().counts.all_tag_links(store.db(), keep);
        if (!links) return std::unexpected(links.error());
        auto tags = read_window(store.db(), "SELECT " + tag_projection + ", 0 FROM tags t ORDER BY t.name", window,
                                [](const Row& row) { return tag_from_row(row); });
        if (tags)
            for (Tag& t : *tags) t.doc_count = count_of(**links, t.tag_id);
        return tags;
    });
}

Result<Tag> create_tag(Connection& db, std::string_view name, const std::optional<std::string>& color) {
    Tag tag{new_uuid_v4(), std::string(name), color, now_rfc3339(), 0};
    auto done = run(db, "INSERT INTO tags (tag_id, name, color, created_at) VALUES (?1, ?2, ?3, ?4)", tag.tag_id,
                    tag.name, tag.color, tag.created_at);
    if (!done) return std::unexpected(done.error());
    return tag;
}

Result<Tag> update_tag(Connection& db, std::string_view tag_id, std::string_view name, const FieldUpdate& color) {
    if (auto done = update_named_row(db, "tags", "tag_id", tag_id, name, {{"color", color}}); !done) {
        return std::unexpected(done.error());
    }
    auto stmt = db.prepare(
        "SELECT " + tag_projection + ", COUNT(dt.doc_id) as doc_count\n"
        "FROM tags t\n"
        "LEFT JOIN document_tags dt ON t.tag_id = dt.tag_id\n"
        "WHERE t.tag_id = ?1\nGROUP BY t.tag_id");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, tag_id);
    return stmt->first([](const Row& row) { return tag_from_row(row); });
}

Status delete_tag(Connection& db, std::string_view tag_id) {
    return run_together(db, tag_id,
                        {"DELETE FROM document_tags WHERE tag_id = ?1", "DELETE FROM tags WHERE tag_id = ?1"});
}

// OR IGNORE covers the existing link only: an unknown identifier still fails the foreign key.
Status add_tag_to_document(Connection& db, std::string_view doc_id, std::string_view tag_id) {
    return run(db, "INSERT OR IGNORE INTO document_tags (doc_id, tag_id) VALUES (?1, ?2)", doc_id, tag_id);
}

Status remove_tag_from_document(Connection& db, std::string_view doc_id, std::string_view tag_id) {
    return run(db, "DELETE FROM document_tags WHERE doc_id = ?1 AND tag_id = ?2", doc_id, tag_id);
}

// --- Contacts ----------------------------------------------------------------------------

Result<PageView<Contact>> list_contacts(Store& store, Window window) {
    return with_kept(store, [&](bool keep) -> Result<PageView<Contact>> {
        auto all = store.kept().contacts.all(store.db(), keep);
        if (!all) return std::unexpected(all.error());
        return window_of(**all, window);
    });
}

Result<Contact> create_contact(Connection& db, std::string_view name, const std::optional<std::string>& email,
                               const std::optional<std::string>& phone, const std::optional<std::string>& company,
                               const std::optional<std::string>& notes) {
    // The logo columns keep their defaults; "pending" is what the logo_status default stores.
    Contact c{new_uuid_v4(), std::string(name), email, phone, company, notes, now_rfc3339(),
              std::nullopt, std::nullopt, "pending", std::nullopt};
    auto done = run(db,
                    "INSERT INTO contacts (contact_id, name, email, phone, company, notes, created_at) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                    c.contact_id, c.name, c.email, c.phone, c.company, c.notes, c.created_at);
    if (!done) return std::unexpected(done.error());
    return c;
}

Status update_contact(Connection& db, std::string_view contact_id, std::string_view name, const FieldUpdate& email,
                      const FieldUpdate& phone, const FieldUpdate& company, const FieldUpdate& notes) {
    return update_named_row(db, "contacts", "contact_id", contact_id, name,
                            {{"email", email}, {"phone", phone}, {"company", company}, {"notes", notes}});
}

Status delete_contact(Connection& db, std::string_view contact_id) {
    return run_together(db, contact_id,
                        {"DELETE FROM document_contacts WHERE contact_id = ?1",
                         "DELETE FROM contacts WHERE contact_id = ?1"});
}

Status add_contact_to_document(Connection& db, std::string_view doc_id, std::string_view contact_id) {
    return run(db, "INSERT OR IGNORE INTO document_contacts (doc_id, contact_id) VALUES (?1, ?2)", doc_id,
               contact_id);
}

Status remove_contact_from_document(Connection& db, std::string_view doc_id, std::string_view contact_id) {
    return run(db, "DELETE FROM document_contacts WHERE doc_id = ?1 AND contact_id = ?2", doc_id, contact_id);
}

// --- Categories --------------------------------------------------------------------------

Result<Page<Category>> list_categories(Store& store, Window window) {
    return with_kept(store, [&](bool keep) -> Result<Page<Category>> {
        auto documents = store.kept().counts.live_documents_by_category(store.db(), keep);
        if (!documents) return std::unexpected(documents.error());
        auto categories = read_window(store.db(),
                                      "SELECT " + category_projection +
                                          ", 0 FROM categories c ORDER BY c.sort_order, c.name",
                                      window, [](const Row& row) { return category_from_row(row); });
        if (categories)
            for (Category& c : *categories) c.doc_count = count_of(**documents, c.category_id);
        return categories;
    });
}

Result<Category> create_category(Connection& db, std::string_view name, const std::optional<std::string>& icon,
                                 const std::optional<std::string>& color) {
    Category c{new_uuid_v4(), std::string(name), icon, color, 0, 0};
    c.sort_order = next_sort_order(db);
    auto done = run(db,
                    "INSERT INTO categories (category_id, name, icon, color, sort_order) VALUES (?1, ?2, ?3, ?4, ?5)",
                    c.category_id, c.name, c.icon, c.color, c.sort_order);
    if (!done) return std::unexpected(done.error());
    return c;
}

Status update_category(Connection& db, std::string_view category_id, std::string_view name, const FieldUpdate& icon,
                       const FieldUpdate& color) {
    return update_named_row(db, "categories", "category_id", category_id, name, {{"icon", icon}, {"color", color}});
}

// documents.category_id has no foreign key, so the documents are unset by hand.
Status delete_category(Connection& db, std::string_view category_id) {
    return run_together(db, category_id,
                        {"UPDATE documents SET category_id = NULL WHERE category_id = ?1",
                         "DELETE FROM categories WHERE category_id = ?1"});
}

}  // namespace cartulo
