#include "page_rank.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "search_cache.h"

namespace cartulo {

namespace {

// What one query's ranking computes once: the inverse document frequency of each phrase and
// the mean row length.
struct QueryWeights {
    std::vector<double> idf;
    std::vector<double> frequency;  // of the current row, by phrase
    double mean_length = 0;
};

int count_row(const Fts5ExtensionApi*, Fts5Context*, void* count) {
    ++*static_cast<sqlite3_int64*>(count);
    return SQLITE_OK;
}

int weights_of(const Fts5ExtensionApi* api, Fts5Context* fts, QueryWeights** out) {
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
        if (idf <= 0.0) idf = 1e-6;
        weights->idf[static_cast<size_t>(i)] = idf;
    }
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
        score += weights->idf[i] * ((f * (k1 + 1.0)) / (f + k1 * (1 - b + b * length / weights->mean_length)));
    }
    sqlite3_result_double(context, -1.0 * score);
}

}  // namespace

Status register_page_rank(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    fts5_api* api = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_pointer(stmt, 1, &api, "fts5_api_ptr", nullptr);
        sqlite3_step(stmt);
        rc = sqlite3_finalize(stmt);
    }
    if (rc != SQLITE_OK) return std::unexpected(Error::sqlite(sqlite3_extended_errcode(db), sqlite3_errmsg(db)));
    if (!api) return std::unexpected(Error::invalid_argument("this SQLite has no full-text index (FTS5)"));
    rc = api->xCreateFunction(api, "page_rank", nullptr, page_rank, nullptr);
    if (rc != SQLITE_OK) return std::unexpected(Error::sqlite(rc, sqlite3_errstr(rc)));
    return {};
}

}  // namespace cartulo
