// One row of the documents table, the one place the tests and the benchmarks spell its
// columns. A field left alone holds the column's own default (or NULL), so a fixture names
// only what its case needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cartulo/sqlite.h"

namespace cartulo::testing {

// Every member has an initializer, so that a designated list may leave any of them out.
struct DocumentRow {
    std::string doc_id = "";
    std::string vault_id = "v1";
    std::string filename = "";
    std::string ext = "";
    std::optional<std::string> relative_path = std::nullopt;  // the filename when not given
    int64_t size = 0;
    std::string content_type = "application/octet-stream";
    std::string created_at = "t", modified_at = "t", imported_at = "t";
    int64_t status = 0;
    std::optional<std::string> deleted_at = std::nullopt;
    bool is_favorite = false;
    std::optional<std::string> category_id = std::nullopt, title = std::nullopt, summary = std::nullopt;
    std::optional<std::string> document_date = std::nullopt;  // 'YYYY-MM-DD', the date written on it
};

// One INSERT of `rows` as SQL text, ending with a semicolon, for fixtures written as SQL.
std::string insert_sql(const std::vector<DocumentRow>& rows);

// The same INSERT with parameters, prepared once for a vault of many documents; `insert`
// binds a row to it and runs it.
Result<Statement> prepare_insert(Connection& db);
Status insert(Statement& stmt, const DocumentRow& row);

}  // namespace cartulo::testing
