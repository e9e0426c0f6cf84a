/*
 * Each floor here passes its statements through run_sql, which prepares, binds and steps one
 * statement to its end. The first column that comes back is what links the statements of a floor:
 * list_floor feeds the listed ids to the tags statement, and search_floor uses the ids to count
 * places and to build its last lookup. The shared recording pointer, when set, collects the
 * statements in the order they run, so a caller sets it before calling a floor and clears it
 * afterwards.
 */
#include "plain_floors.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <unordered_set>

#include "cartulo/fold.h"
#include "cartulo/ocr.h"
#include "cartulo/search.h"
#include "reference_statements.h"

namespace cartulo::bench {

std::vector<PlainStatement>* recording = nullptr;

std::vector<std::string> run_sql(sqlite3* db, const std::string& sql, const std::vector<std::string>& params) {
    if (recording) recording->push_back({sql, params});
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare: %s\n%s\n", sqlite3_errmsg(db), sql.c_str());
        std::exit(1);
    }
    // SQLite numbers parameters from 1, so params[0] is ?1. Every value is bound as text, even a
    // LIMIT such as "20", which SQLite converts to an integer.
    for (size_t i = 0; i < params.size(); ++i)
        sqlite3_bind_text(stmt, static_cast<int>(i + 1), params[i].c_str(), static_cast<int>(params[i].size()),
                          SQLITE_TRANSIENT);
    std::vector<std::string> first;
    size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        int n = sqlite3_column_count(stmt);
        for (int c = 0; c < n; ++c) {
            // Fetching the text first makes the byte count that follows the length of the text
            // form, even for a number column.
            sqlite3_column_text(stmt, c);
            bytes += static_cast<size_t>(sqlite3_column_bytes(stmt, c));
        }
        // The first column must not be NULL in any statement run here, since the string is built
        // straight from the pointer.
        first.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    return first;
}

std::string text_of(sqlite3* db, const char* sql) {
    auto rows = run_sql(db, sql, {});
    if (rows.empty()) {
        std::fprintf(stderr, "no row: %s\n", sql);
        std::exit(1);
    }
    return rows[0];
}

void list_floor(sqlite3* db, DocumentFilter filter) {
    filter.limit = 100;  // as the tool sets it
    auto q = cartulo::reference::list_documents(filter);
    auto ids = run_sql(db, q.sql, q.params);
    if (ids.empty()) return;
    auto tags = cartulo::reference::batch_load_tags(ids);
    run_sql(db, tags.sql, tags.params);
}

void get_document_floor(sqlite3* db, const std::string& doc_id) {
    run_sql(db, cartulo::reference::get_document_by_id(), {doc_id});
    run_sql(db, std::string(cartulo::reference::document_tags), {doc_id});
    run_sql(db, std::string(cartulo::reference::document_contacts), {doc_id});
    run_sql(db,
            "SELECT page_number, ocr_text, ocr_confidence\n         FROM document_pages\n         WHERE doc_id = ?1\n"
            "         ORDER BY page_number",
            {doc_id});
}

void search_floor(sqlite3* db, const std::string& vault, const std::string& query, size_t places) {
    auto rows = run_sql(db, std::string(cartulo::reference::search_metadata),
                        {vault, "%" + cartulo::escape_like(query) + "%", std::to_string(places)});
    // Ids that the metadata statement already gave; a later leg neither counts nor looks them up
    // again.
    std::unordered_set<std::string> seen(rows.begin(), rows.end());
    std::vector<std::string> found;
    auto add = [&](const std::vector<std::string>& ids) {
        for (auto& doc_id : ids)
            if (seen.size() + found.size() < places && !seen.contains(doc_id) &&
                std::ranges::find(found, doc_id) == found.end())
                found.push_back(doc_id);
    };
    // Unsigned, so it relies on seen and found together never passing places; add stops at that
    // sum. With 20 places, 12 seen and 3 found, 5 are left.
    auto left = [&] { return places - seen.size() - found.size(); };
    if (left() > 0)
        add(run_sql(db, std::string(cartulo::reference::search_ocr_text),
                    {cartulo::fts_phrase(query), std::to_string(left())}));
    if (left() > 0)
        add(run_sql(db,
                    "SELECT dt.doc_id FROM tags t JOIN document_tags dt ON dt.tag_id = t.tag_id "
                    "WHERE t.name LIKE ?1 ESCAPE '\\' ORDER BY t.name LIMIT ?2",
                    {"%" + cartulo::escape_like(query) + "%", std::to_string(left())}));
    // The vault is ?1 and the words follow, hence size() - 1 words below; a blank query leaves
    // only the vault and skips that leg.
    std::vector<std::string> words{vault};
    std::istringstream split(query);
    for (std::string word; split >> word;) words.push_back(cartulo::fold_case_and_accents(word));
    if (left() > 0 && words.size() > 1) add(run_sql(db, cartulo::reference::search_fields(words.size() - 1), words));
    if (auto match = cartulo::every_word_match(query); left() > 0 && !match.empty())
        add(run_sql(db, std::string(cartulo::reference::search_ocr_text), {match, std::to_string(left())}));
    if (found.empty()) return;
    // Counted before the vault is appended, so the ids are ?1 to ?n and the vault is ?n+1.
    const size_t n = found.size();
    found.push_back(vault);
    run_sql(db, cartulo::reference::search_lookup(n), found);
}

void any_word_floor(sqlite3* db, const std::vector<std::string>& words) {
    std::string match;
    // Two words give two quoted phrases with OR between them; the first gets no OR because match
    // is still empty.
    for (const std::string& w : words) match += (match.empty() ? "" : " OR ") + cartulo::fts_phrase(w);
    run_sql(db, "SELECT rowid FROM document_fts WHERE document_fts MATCH ?1 ORDER BY rank LIMIT 20", {match});
}

}  // namespace cartulo::bench
