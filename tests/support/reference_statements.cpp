#include "reference_statements.h"

#include <sqlite3.h>

#include "cartulo/fold.h"

namespace cartulo::reference {

Query list_documents(const DocumentFilter& f) {
    Query q;
    auto param = [&](std::string value) {
        q.params.push_back(std::move(value));
        return "?" + std::to_string(q.params.size());
    };
    std::string where = "d.vault_id = " + param(f.vault_id);
    std::string joins;
    if (f.deleted_only) where += " AND d.deleted_at IS NOT NULL";
    else if (!f.include_deleted) where += " AND d.deleted_at IS NULL";
    if (f.favorites_only) where += " AND d.is_favorite = 1";
    if (f.unreviewed_only) where += " AND (d.status & 16) = 0";
    if (f.reviewed_only) where += " AND (d.status & 16) != 0";
    if (f.hide_processing)
        where += " AND ((d.content_type NOT LIKE 'image/%' AND d.content_type != 'application/pdf') OR "
                 "(d.status & 4) != 0)";
    if (f.search && !f.search->empty()) {
        auto n = param("%" + escape_like(*f.search) + "%");
        where += " AND (d.filename LIKE " + n + " ESCAPE '\\' OR d.title LIKE " + n + " ESCAPE '\\' OR d.summary LIKE " +
                 n + " ESCAPE '\\' OR cn.name LIKE " + n + " ESCAPE '\\')";
    }
    if (f.content_type && !f.content_type->empty()) where += " AND d.content_type LIKE " + param(*f.content_type + "%");
    if (f.category_id) where += " AND d.category_id = " + param(*f.category_id);
    if (f.tag_id) joins += "JOIN document_tags dt ON d.doc_id = dt.doc_id AND dt.tag_id = " + param(*f.tag_id) + " ";
    if (f.contact_id)
        joins += "JOIN document_contacts dc ON d.doc_id = dc.doc_id AND dc.contact_id = " + param(*f.contact_id) + " ";

    std::string column = "imported_at";
    for (const char* name : {"filename", "size", "content_type", "created_at", "modified_at"})
        if (f.sort_by == name) column = name;
    bool ascending = f.sort_dir == "asc" || f.sort_dir == "ASC";
    q.sql = "SELECT " + std::string(document_projection) + " FROM documents d " + joins + std::string(document_joins) +
            " WHERE " + where + " ORDER BY d." + column + (ascending ? " ASC" : " DESC");
    if (f.limit) q.sql += " LIMIT " + std::to_string(*f.limit);
    if (f.offset > 0) q.sql += " OFFSET " + std::to_string(f.offset);
    return q;
}

Query batch_load_tags(std::span<const std::string> doc_ids) {
    Query q{"SELECT dt.doc_id, t.tag_id, t.name, t.color, t.created_at, 0 as document_count\n"
            "FROM document_tags dt\n"
            "JOIN tags t ON dt.tag_id = t.tag_id\n"
            "WHERE dt.doc_id IN (",
            {doc_ids.begin(), doc_ids.end()}};
    for (size_t i = 1; i <= doc_ids.size(); ++i) q.sql += (i > 1 ? ", ?" : "?") + std::to_string(i);
    q.sql += ")";
    return q;
}

std::string get_document_by_id() {
    return "SELECT " + std::string(document_projection) + " FROM documents d " + std::string(document_joins) +
           " WHERE d.doc_id = ?1";
}

std::string search_fields(size_t words) {
    std::string sql = "SELECT d.doc_id FROM documents d WHERE d.deleted_at IS NULL AND d.vault_id = ?1";
    for (size_t i = 2; i < words + 2; ++i) {
        const std::string w = "?" + std::to_string(i);
        sql += "\n AND (instr(fold(d.filename), " + w + ") OR instr(fold(d.title), " + w + ") OR instr(fold(d.summary), " +
               w + ")\n  OR EXISTS (SELECT 1 FROM document_contacts dc JOIN contacts c ON c.contact_id = dc.contact_id"
               " WHERE dc.doc_id = d.doc_id AND instr(fold(c.name), " + w + "))\n"
               "  OR EXISTS (SELECT 1 FROM categories cat WHERE cat.category_id = d.category_id AND instr(fold(cat.name), " +
               w + "))\n  OR EXISTS (SELECT 1 FROM document_tags dt JOIN tags t ON t.tag_id = dt.tag_id"
               " WHERE dt.doc_id = d.doc_id AND instr(fold(t.name), " + w + ")))";
    }
    return sql + "\nORDER BY d.imported_at DESC, d.rowid DESC";
}

Status register_fold(sqlite3* db) {
    auto fold = [](sqlite3_context* context, int, sqlite3_value** argv) {
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(context);
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        const std::string folded = fold_case_and_accents({text, static_cast<size_t>(sqlite3_value_bytes(argv[0]))});
        sqlite3_result_text(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
    };
    if (sqlite3_create_function(db, "fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fold, nullptr, nullptr) !=
        SQLITE_OK)
        return std::unexpected(Error::sqlite(sqlite3_errcode(db), sqlite3_errmsg(db)));
    return {};
}

std::string search_lookup(size_t n) {
    std::string placeholders;
    for (size_t i = 1; i <= n; ++i) placeholders += (i > 1 ? ", ?" : "?") + std::to_string(i);
    return "SELECT d.doc_id, d.filename, d.ext, d.content_type, d.size, d.imported_at,\n"
           "                        d.is_favorite, d.status, d.title, d.summary,\n"
           "                        cn.contact_id, cn.name, cn.brand_asset_id\n"
           "                 FROM documents d\n"
           "                 LEFT JOIN document_contacts dcn ON d.doc_id = dcn.doc_id\n"
           "                 LEFT JOIN contacts cn ON dcn.contact_id = cn.contact_id\n"
           "                 WHERE d.deleted_at IS NULL AND d.vault_id = ?" +
           std::to_string(n + 1) + " AND d.doc_id IN (" + placeholders + ")";
}

}  // namespace cartulo::reference
