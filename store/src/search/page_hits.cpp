#include <sqlite3.h>

#include <algorithm>
#include <unordered_set>

#include "leg.h"
#include "page_rank.h"

namespace cartulo::search {

namespace {

// The row identifiers of the index's rows matching `match`, in the order of the index's own
// ranking, ties by row, ranked here by page_rank from the kept lengths.
Result<std::vector<int64_t>> ranked_rows(Connection& db, const std::string& match, const PageLengths& lengths) {
    auto ranks = db.prepare("SELECT rowid, page_rank(document_fts, ?2) FROM document_fts WHERE document_fts MATCH ?1");
    if (!ranks) return std::unexpected(ranks.error());
    ranks->bind(1, match);
    sqlite3_bind_pointer(ranks->handle(), 2, const_cast<PageLengths*>(&lengths), page_lengths_type, nullptr);
    struct Ranked {
        double rank;
        int64_t rowid;
    };
    std::vector<Ranked> ranked;
    sqlite3_stmt* row = ranks->handle();
    auto read = ranks->each(
        [&](const Row&) { ranked.push_back({sqlite3_column_double(row, 1), sqlite3_column_int64(row, 0)}); });
    if (!read) return std::unexpected(std::move(read.error()));
    // The hits come in row order; the index's ranking keeps that order among equal ranks.
    std::ranges::stable_sort(ranked, {}, &Ranked::rank);
    std::vector<int64_t> rows;
    rows.reserve(ranked.size());
    for (const Ranked& r : ranked) rows.push_back(r.rowid);
    return rows;
}

}  // namespace

// With the page lengths kept, every hit is ranked here from them and only the pages kept are
// read; else the index ranks them itself, reading each hit's length from its size table.
Result<std::vector<Candidate>> page_hits(Query& query, const std::string& match, const Hits& hits, uint64_t wanted,
                                         double score) {
    if (wanted == 0) return std::vector<Candidate>{};
    auto lengths = query.lengths();
    if (!lengths) return std::unexpected(lengths.error());
    Connection& db = query.db;
    std::vector<Candidate> found;
    std::unordered_set<std::string> found_ids;
    // Takes the page of a hit row (doc_id, page_number, ocr_text) while more are wanted; a row
    // whose columns do not read is left out.
    auto take = [&](const Row& row) {
        auto doc_id = row.text(0);
        auto page = row.int32(1);
        auto text = row.text(2);
        if (!doc_id || !page || !text || hits.contains(*doc_id) || found_ids.contains(*doc_id)) return true;
        found_ids.insert(*doc_id);
        found.push_back({std::move(*doc_id), std::move(*text), *page, score, found.size()});
        return found.size() < wanted;
    };
    auto taken = [&](const Status& read) -> Result<std::vector<Candidate>> {
        if (!read) return std::unexpected(read.error());
        return std::move(found);
    };

    if (!*lengths) {
        auto stmt = db.prepare(
            "SELECT dp.doc_id, dp.page_number, dp.ocr_text\n"
            "FROM document_fts fts\n"
            "JOIN document_pages dp ON fts.rowid = dp.rowid\n"
            "JOIN documents d ON dp.doc_id = d.doc_id\n"
            "WHERE document_fts MATCH ?1 AND " + live_in_vault(2) + "\n"
            "ORDER BY rank");
        if (!stmt) return std::unexpected(stmt.error());
        stmt->bind(1, match).bind(2, query.vault_id);
        return taken(stmt->each(take));
    }

    auto ranked = ranked_rows(db, match, **lengths);
    if (!ranked) return std::unexpected(ranked.error());
    auto page = db.prepare(
        "SELECT dp.doc_id, dp.page_number, dp.ocr_text\n"
        "FROM document_pages dp JOIN documents d ON dp.doc_id = d.doc_id\n"
        "WHERE dp.rowid = ?1 AND " + live_in_vault(2));
    if (!page) return std::unexpected(page.error());
    page->bind(2, query.vault_id);
    Status read;
    for (size_t i = 0; read && i < ranked->size() && found.size() < wanted; ++i)
        read = page->bind(1, (*ranked)[i]).first_row(take);
    return taken(read);
}

}  // namespace cartulo::search
