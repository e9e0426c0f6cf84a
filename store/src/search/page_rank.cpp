/*
 * Scores full-text matches with BM25 inside an SQLite auxiliary function, taking row lengths from
 * arrays loaded in advance. read_page_lengths decodes the index's size records into those arrays;
 * a query binds a pointer to them, and page_rank looks up each matching row there, asking FTS5 on
 * a miss. Weights that depend on the query alone are computed at its first row and kept as FTS5
 * auxiliary data for the later ones. A connection needs register_page_rank before it can prepare a
 * statement that names the function. Lookups move a position stored in PageLengths, so two threads
 * must not search one instance at once.
 */
#include "page_rank.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

namespace cartulo {

namespace {

// One column of the size record of the full-text index: SQLite's variable-length integer.
// Returns the bytes read, 0 when the record ends inside it.
size_t read_varint(std::span<const unsigned char> in, uint64_t& value) {
    // Seven bits come from each byte, highest group first, and a set top bit means another byte
    // follows: 0x81 0x00 gives 1, then (1 << 7) | 0 = 128, with 2 bytes read.
    value = 0;
    for (size_t i = 0; i < in.size() && i < 9; ++i) {
        // A ninth byte has no continuation flag and gives all its eight bits, which fills the 64:
        // 8 * 7 + 8.
        if (i == 8) {
            value = (value << 8) | in[i];
            return 9;
        }
        value = (value << 7) | (in[i] & 0x7f);
        if (!(in[i] & 0x80)) return i + 1;
    }
    return 0;
}

}  // namespace

Result<std::optional<PageLengths>> read_page_lengths(Connection& db) {
    auto shape = db.prepare(
        "SELECT (SELECT COUNT(*) FROM document_fts_config WHERE k = 'rank'),\n"
        "       (SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'document_fts_docsize')");
    if (!shape) return std::unexpected(shape.error());
    auto plain = shape->first([](const Row& row) -> Result<bool> {
        auto ranked = row.int64(0);
        auto sized = row.int64(1);
        if (!ranked || !sized) return std::unexpected(ranked ? sized.error() : ranked.error());
        return *ranked == 0 && *sized == 1;
    });
    if (!plain) return std::unexpected(plain.error());
    // An empty optional is a success, not an error: page_hits then lets the index order the rows
    // itself.
    if (!*plain) return std::optional<PageLengths>{};

    auto stmt = db.prepare("SELECT id, sz FROM document_fts_docsize");
    if (!stmt) return std::unexpected(stmt.error());
    PageLengths out;
    sqlite3_stmt* row = stmt->handle();
    auto read = stmt->each([&](const Row&) {
        const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(row, 1));
        // A NULL or zero-length record makes an empty span, skips the loop below and is kept with
        // length 0.
        std::span<const unsigned char> record(blob, blob ? static_cast<size_t>(sqlite3_column_bytes(row, 1)) : 0);
        // A record that does not read is left out; ranking then asks the index for that row,
        // which reports what is wrong with it.
        uint64_t total = 0;
        bool whole = true;
        while (!record.empty() && whole) {
            uint64_t column = 0;
            const size_t used = read_varint(record, column);
            whole = used > 0;
            total += column;
            // After a failed read the rest is dropped. Otherwise the next column follows directly:
            // bytes 05 81 00 add up to 5 + 128 = 133 tokens.
            record = record.subspan(whole ? used : record.size());
        }
        if (!whole || total > UINT32_MAX) return;
        // The two vectors grow together, so one index serves both; find relies on the rowids being
        // ascending.
        out.rowids.push_back(sqlite3_column_int64(row, 0));
        out.tokens.push_back(static_cast<uint32_t>(total));
    });
    if (!read) return std::unexpected(std::move(read.error()));
    return out;
}

std::optional<uint32_t> PageLengths::find(int64_t rowid) const {
    // The last position helps only if its row is not past the one wanted; a smaller rowid, as when
    // a new query begins, starts again from the front.
    auto from = hint < rowids.size() && rowids[hint] <= rowid ? rowids.begin() + static_cast<std::ptrdiff_t>(hint)
                                                              : rowids.begin();
    // Most calls step to the next row or two: look there before halving the rest.
    auto at = from;
    for (int steps = 0; at != rowids.end() && *at < rowid && steps < 4; ++steps) ++at;
    if (at != rowids.end() && *at < rowid) at = std::lower_bound(at, rowids.end(), rowid);
    // A miss leaves the hint where it was, still valid for the next call.
    if (at == rowids.end() || *at != rowid) return std::nullopt;
    hint = static_cast<size_t>(at - rowids.begin());
    return tokens[hint];
}

namespace {

// What one query's ranking computes once: the inverse document frequency of each phrase and
// the mean row length.
struct QueryWeights {
    std::vector<double> idf;
    std::vector<double> frequency;  // of the current row, by phrase
    double mean_length = 0;
};

// Called by xQueryPhrase for each row holding the phrase; returning SQLITE_OK keeps the iteration
// going.
int count_row(const Fts5ExtensionApi*, Fts5Context*, void* count) {
    ++*static_cast<sqlite3_int64*>(count);
    return SQLITE_OK;
}

int weights_of(const Fts5ExtensionApi* api, Fts5Context* fts, QueryWeights** out) {
    // Passing 0 leaves the stored weights in place, so later rows of the same query find them
    // again.
    if ((*out = static_cast<QueryWeights*>(api->xGetAuxdata(fts, 0)))) return SQLITE_OK;
    auto* weights = new QueryWeights;
    const int phrases = api->xPhraseCount(fts);
    weights->idf.resize(static_cast<size_t>(phrases));
    weights->frequency.resize(static_cast<size_t>(phrases));
    sqlite3_int64 rows = 0, tokens = 0;
    int rc = api->xRowCount(fts, &rows);
    if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
    if (rc == SQLITE_OK) weights->mean_length = static_cast<double>(tokens) / static_cast<double>(rows);
    for (int i = 0; rc == SQLITE_OK && i < phrases; ++i) {
        sqlite3_int64 hits = 0;
        rc = api->xQueryPhrase(fts, i, &hits, count_row);
        // A phrase on more than half the rows would weigh less than nothing: it weighs a
        // millionth, as in the index's own ranking.
        double idf = std::log((static_cast<double>(rows - hits) + 0.5) / (static_cast<double>(hits) + 0.5));
        // With 10 rows, 2 hits give ln(8.5 / 2.5), about 1.22, while 8 hits give about -1.22 and
        // are raised. Exactly half the rows gives 0, which is raised too.
        if (idf <= 0.0) idf = 1e-6;
        weights->idf[static_cast<size_t>(i)] = idf;
    }
    // From this call on FTS5 owns the weights and runs the deleter even when the call fails; only
    // earlier errors delete them here.
    if (rc == SQLITE_OK)
        rc = api->xSetAuxdata(fts, weights, [](void* p) { delete static_cast<QueryWeights*>(p); });
    else
        delete weights;
    if (rc == SQLITE_OK) *out = weights;
    return rc;
}

void page_rank(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int argc,
               sqlite3_value** argv) {
    constexpr double k1 = 1.2, b = 0.75;
    const auto* lengths =
        argc > 0 ? static_cast<const PageLengths*>(sqlite3_value_pointer(argv[0], page_lengths_type)) : nullptr;
    QueryWeights* weights = nullptr;
    int rc = weights_of(api, fts, &weights);
    int instances = 0;
    if (rc == SQLITE_OK) {
        // The weights outlive the row, so the previous row's counts must be cleared before this
        // row's are added.
        std::fill(weights->frequency.begin(), weights->frequency.end(), 0.0);
        rc = api->xInstCount(fts, &instances);
    }
    for (int i = 0; rc == SQLITE_OK && i < instances; ++i) {
        int phrase = 0, column = 0, offset = 0;
        rc = api->xInst(fts, i, &phrase, &column, &offset);
        if (rc == SQLITE_OK) weights->frequency[static_cast<size_t>(phrase)] += 1.0;
    }
    double length = 0;
    if (rc == SQLITE_OK) {
        std::optional<uint32_t> known;
        if (lengths) known = lengths->find(api->xRowid(fts));
        int tokens = 0;
        if (known) tokens = static_cast<int>(*known);
        else rc = api->xColumnSize(fts, -1, &tokens);
        length = static_cast<double>(tokens);
    }
    if (rc != SQLITE_OK) {
        sqlite3_result_error_code(context, rc);
        return;
    }
    double score = 0.0;
    for (size_t i = 0; i < weights->idf.size(); ++i) {
        const double f = weights->frequency[i];
        // For two occurrences in a row of mean length the factor is 4.4 / 3.2 = 1.375; at twice
        // the mean length it falls to 4.4 / 4.1, about 1.07. A phrase absent from the row adds 0.
        score += weights->idf[i] * ((f * (k1 + 1.0)) / (f + k1 * (1 - b + b * length / weights->mean_length)));
    }
    sqlite3_result_double(context, -1.0 * score);
}

}  // namespace

Result<fts5_api*> fts5_api_of(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    fts5_api* api = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_pointer(stmt, 1, &api, "fts5_api_ptr", nullptr);
        // The result of the step needs no check, because sqlite3_finalize returns the error of a
        // failed step.
        sqlite3_step(stmt);
        rc = sqlite3_finalize(stmt);
    }
    if (rc != SQLITE_OK) return std::unexpected(Error::sqlite(sqlite3_extended_errcode(db), sqlite3_errmsg(db)));
    if (!api) return std::unexpected(Error::invalid_argument("this SQLite has no full-text index (FTS5)"));
    return api;
}

Status register_page_rank(sqlite3* db) {
    auto api = fts5_api_of(db);
    if (!api) return std::unexpected(api.error());
    const int rc = (*api)->xCreateFunction(*api, "page_rank", nullptr, page_rank, nullptr);
    if (rc != SQLITE_OK) return std::unexpected(Error::sqlite(rc, sqlite3_errstr(rc)));
    return {};
}

}  // namespace cartulo
