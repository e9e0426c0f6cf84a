#include "document_row.h"

#include <array>
#include <string_view>
#include <utility>
#include <variant>

namespace cartulo::testing {

namespace {

constexpr std::string_view columns =
    "doc_id, vault_id, filename, ext, relative_path, size, content_type, created_at, modified_at, imported_at, "
    "status, deleted_at, is_favorite, category_id, title, summary, document_date";

constexpr int column_count = 17;

using Value = std::variant<std::monostate, int64_t, std::string_view>;  // NULL, integer, text

Value value(const std::optional<std::string>& v) { return v ? Value(*v) : Value(); }

// The row's values in the order of `columns`; text views into `r`.
std::array<Value, column_count> values(const DocumentRow& r) {
    return {r.doc_id,        r.vault_id,   r.filename,     r.ext,
            r.relative_path ? *r.relative_path : r.filename,  // a view of the row, not of a copy
            r.size,          r.content_type, r.created_at,  r.modified_at,
            r.imported_at,   r.status,     value(r.deleted_at), int64_t{r.is_favorite},
            value(r.category_id), value(r.title), value(r.summary), value(r.document_date)};
}

std::string literal(const Value& v) {
    if (std::holds_alternative<std::monostate>(v)) return "NULL";
    if (auto* n = std::get_if<int64_t>(&v)) return std::to_string(*n);
    std::string out = "'";
    for (char c : std::get<std::string_view>(v)) out += c == '\'' ? "''" : std::string(1, c);
    return out + "'";
}

}  // namespace

std::string insert_sql(const std::vector<DocumentRow>& rows) {
    std::string sql = "INSERT INTO documents (" + std::string(columns) + ") VALUES ";
    for (size_t i = 0; i < rows.size(); ++i) {
        sql += i ? ", (" : "(";
        bool first = true;
        for (const Value& v : values(rows[i])) sql += (std::exchange(first, false) ? "" : ", ") + literal(v);
        sql += ")";
    }
    return sql + ";";
}

Result<Statement> prepare_insert(Connection& db) {
    std::string sql = "INSERT INTO documents (" + std::string(columns) + ") VALUES (?1";
    for (int i = 2; i <= column_count; ++i) sql += ", ?" + std::to_string(i);
    return db.prepare(sql + ")");
}

Status insert(Statement& stmt, const DocumentRow& row) {
    int i = 0;
    for (const Value& v : values(row)) {
        ++i;
        if (auto* n = std::get_if<int64_t>(&v)) stmt.bind(i, *n);
        else if (auto* text = std::get_if<std::string_view>(&v)) stmt.bind(i, *text);
        else stmt.bind_null(i);
    }
    auto done = stmt.execute();
    stmt.reset();
    if (!done) return std::unexpected(done.error());
    return {};
}

}  // namespace cartulo::testing
