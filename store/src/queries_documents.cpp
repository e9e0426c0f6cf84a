#include "cartulo/queries.h"

#include <array>
#include <utility>

#include "cartulo/text.h"

namespace cartulo {

namespace {

// The statement's parts in the order they are collected; a parameter's number is its
// position in `params`.
struct ListQuery {
    std::vector<std::string> conditions;
    std::vector<std::string> joins;
    std::vector<std::string> params;

    std::string next_param(std::string value) {
        params.push_back(std::move(value));
        return "?" + std::to_string(params.size());
    }
};

// The caller's sort text only selects among these names; it never reaches the SQL itself.
std::string_view sort_column(const std::optional<std::string>& sort_by) {
    static constexpr std::array<std::string_view, 5> allowed{"filename", "size", "content_type", "created_at",
                                                             "modified_at"};
    if (sort_by)
        for (auto name : allowed)
            if (*sort_by == name) return name;
    return "imported_at";
}

std::string_view sort_direction(const std::optional<std::string>& sort_dir) {
    return sort_dir && (*sort_dir == "asc" || *sort_dir == "ASC") ? "ASC" : "DESC";
}

// Every row of `sql` with the document identifier bound to ?1, read with `read`.
template <class Read>
auto rows_of_document(Connection& db, std::string_view sql, std::string_view doc_id, Read read)
    -> decltype(std::declval<Statement&>().collect(read)) {
    auto stmt = db.prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, doc_id);
    return stmt->collect(read);
}

std::string build_list_sql(const DocumentFilter& f, ListQuery& q) {
    q.conditions.push_back("d.vault_id = " + q.next_param(f.vault_id));
    if (f.deleted_only) q.conditions.push_back("d.deleted_at IS NOT NULL");
    else if (!f.include_deleted) q.conditions.push_back("d.deleted_at IS NULL");
    if (f.favorites_only) q.conditions.push_back("d.is_favorite = 1");
    auto reviewed = std::to_string(status_reviewed);
    if (f.unreviewed_only) q.conditions.push_back("(d.status & " + reviewed + ") = 0");
    if (f.reviewed_only) q.conditions.push_back("(d.status & " + reviewed + ") != 0");
    if (f.hide_processing)
        q.conditions.push_back("((d.content_type NOT LIKE 'image/%' AND d.content_type != 'application/pdf') OR (d.status & " +
                               std::to_string(status_processed) + ") != 0)");
    if (f.search && !f.search->empty()) {
        // Escaped so that % and _ in the user's text match themselves, not any text.
        auto n = q.next_param("%" + escape_like(*f.search) + "%");
        q.conditions.push_back("(d.filename LIKE " + n + " ESCAPE '\\' OR d.title LIKE " + n +
                               " ESCAPE '\\' OR d.summary LIKE " + n + " ESCAPE '\\' OR cn.name LIKE " + n +
                               " ESCAPE '\\')");
    }
    if (f.content_type && !f.content_type->empty())
        q.conditions.push_back("d.content_type LIKE " + q.next_param(*f.content_type + "%"));
    if (f.category_id) q.conditions.push_back("d.category_id = " + q.next_param(*f.category_id));
    // A tag or contact filter is selective: its link table drives the statement through its
    // helper index and only the documents it links are sorted, instead of the vault being read
    // in sort order and probed link by link. CROSS JOIN keeps the planner to that order.
    std::string from = "documents d";
    if (f.tag_id)
        from = "document_tags dt CROSS JOIN documents d ON d.doc_id = dt.doc_id AND dt.tag_id = " +
               q.next_param(*f.tag_id);
    if (f.contact_id) {
        auto n = q.next_param(*f.contact_id);
        if (f.tag_id) q.joins.push_back("JOIN document_contacts dc ON d.doc_id = dc.doc_id AND dc.contact_id = " + n);
        else from = "document_contacts dc CROSS JOIN documents d ON d.doc_id = dc.doc_id AND dc.contact_id = " + n;
    }

    std::string sql = "SELECT ";
    sql += document_projection;
    sql += " FROM " + from + " ";
    sql += join(q.joins, " ");
    sql += " ";
    sql += document_joins;
    sql += " WHERE ";
    sql += join(q.conditions, " AND ");
    sql += " ORDER BY d.";
    sql += sort_column(f.sort_by);
    sql += " ";
    sql += sort_direction(f.sort_dir);
    if (f.limit || f.offset > 0) sql += " LIMIT " + std::to_string(f.limit.value_or(-1));
    if (f.offset > 0) sql += " OFFSET " + std::to_string(f.offset);
    return sql;
}

}  // namespace

Result<std::vector<Document>> list_documents(Connection& db, const DocumentFilter& filter) {
    ListQuery q;
    auto stmt = db.prepare(build_list_sql(filter, q));
    if (!stmt) return std::unexpected(stmt.error());
    for (size_t i = 0; i < q.params.size(); ++i) stmt->bind(static_cast<int>(i + 1), q.params[i]);
    auto docs = stmt->collect(document_from_row);
    if (!docs || docs->empty()) return docs;

    std::vector<std::string> ids;
    ids.reserve(docs->size());
    for (const auto& d : *docs) ids.push_back(d.doc_id);
    auto tags = batch_load_tags(db, ids);
    if (!tags) return std::unexpected(tags.error());
    for (auto& d : *docs)
        if (auto it = tags->find(d.doc_id); it != tags->end()) d.tags = std::move(it->second);
    return docs;
}

Result<TagMap> batch_load_tags(Connection& db, std::span<const std::string> doc_ids) {
    TagMap out;
    if (doc_ids.empty()) return out;
    std::string placeholders;
    for (size_t i = 1; i <= doc_ids.size(); ++i) {
        if (i > 1) placeholders += ", ";
        placeholders += "?" + std::to_string(i);
    }
    auto stmt = db.prepare(
        "SELECT dt.doc_id, t.tag_id, t.name, t.color, t.created_at, 0 as document_count\n"
        "FROM document_tags dt\n"
        "JOIN tags t ON dt.tag_id = t.tag_id\n"
        "WHERE dt.doc_id IN (" + placeholders + ")");
    if (!stmt) return std::unexpected(stmt.error());
    for (size_t i = 0; i < doc_ids.size(); ++i) stmt->bind(static_cast<int>(i + 1), doc_ids[i]);
    for (;;) {
        auto more = stmt->step();
        if (!more) return std::unexpected(more.error());
        if (!*more) return out;
        auto row = stmt->row();
        auto doc_id = row.text(0);
        if (!doc_id) return std::unexpected(doc_id.error());
        auto tag = tag_from_row(row, 1);
        if (!tag) return std::unexpected(tag.error());
        out[*doc_id].push_back(std::move(*tag));
    }
}

Result<Document> get_document_by_id(Connection& db, std::string_view doc_id) {
    auto stmt = db.prepare("SELECT " + std::string(document_projection) + " FROM documents d " +
                           std::string(document_joins) + " WHERE d.doc_id = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, doc_id);
    return stmt->first(document_from_row);
}

Result<std::vector<Tag>> query_document_tags(Connection& db, CountCache& counts, std::string_view doc_id) {
    auto tags = rows_of_document(db,
                                 "SELECT t.tag_id, t.name, t.color, t.created_at, 0\n"
                                 "FROM tags t\n"
                                 "JOIN document_tags dt ON t.tag_id = dt.tag_id\n"
                                 "WHERE dt.doc_id = ?1\n"
                                 "ORDER BY t.name",
                                 doc_id, [](const Row& row) { return tag_from_row(row); });
    if (!tags || tags->empty()) return tags;
    std::vector<std::string> ids;
    for (const Tag& t : *tags) ids.push_back(t.tag_id);
    auto links = counts.tag_links(db, ids);
    if (!links) return std::unexpected(links.error());
    for (size_t i = 0; i < tags->size(); ++i) (*tags)[i].doc_count = (*links)[i];
    return tags;
}

Result<std::vector<Contact>> query_document_contacts(Connection& db, std::string_view doc_id) {
    return rows_of_document(
        db,
        "SELECT c.contact_id, c.name, c.email, c.phone, c.company, c.notes, c.created_at, c.brand_asset_id,\n"
        "       c.logo_path, c.logo_status, c.logo_domain\n"
        "FROM contacts c\n"
        "JOIN document_contacts dc ON c.contact_id = dc.contact_id\n"
        "WHERE dc.doc_id = ?1\n"
        "ORDER BY c.name",
        doc_id, [](const Row& row) { return contact_from_row(row); });
}

std::string escape_like(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace cartulo
