#include "best_match_rank.h"

#include <algorithm>

namespace cartulo::search {

namespace {

void best_match_rank(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int argc,
                     sqlite3_value** argv) {
    constexpr double k1 = 1.2, b = 0.75;
    const auto* weights =
        argc > 0 ? static_cast<const BestMatchWeights*>(sqlite3_value_pointer(argv[0], best_match_weights_type)) : nullptr;
    const int phrases = api->xPhraseCount(fts);
    if (!weights || static_cast<size_t>(phrases) != weights->word_of_phrase.size()) {
        sqlite3_result_error(context, "best_match_rank: weights do not fit the query", -1);
        return;
    }
    // Occurrences of each phrase in the row, counted as its instances are walked.
    thread_local std::vector<double> frequency;
    frequency.assign(static_cast<size_t>(phrases), 0.0);
    int instances = 0;
    int rc = api->xInstCount(fts, &instances);
    for (int i = 0; rc == SQLITE_OK && i < instances; ++i) {
        int phrase = 0, column = 0, offset = 0;
        rc = api->xInst(fts, i, &phrase, &column, &offset);
        if (rc == SQLITE_OK) frequency[static_cast<size_t>(phrase)] += 1.0;
    }
    sqlite3_int64 rows = 0, all_tokens = 0;
    if (rc == SQLITE_OK) rc = api->xRowCount(fts, &rows);
    if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &all_tokens);
    int tokens = 0;
    if (rc == SQLITE_OK) {
        std::optional<uint32_t> known;
        if (weights->lengths) known = weights->lengths->find(api->xRowid(fts));
        if (known) tokens = static_cast<int>(*known);
        else rc = api->xColumnSize(fts, -1, &tokens);
    }
    if (rc != SQLITE_OK) {
        sqlite3_result_error_code(context, rc);
        return;
    }
    const double mean = rows > 0 && all_tokens > 0 ? static_cast<double>(all_tokens) / static_cast<double>(rows) : 1.0;
    const double norm = k1 * (1 - b + b * static_cast<double>(tokens) / mean);
    thread_local std::vector<double> best;
    best.assign(weights->words, 0.0);
    for (size_t p = 0; p < frequency.size(); ++p) {
        const double f = frequency[p];
        if (f == 0) continue;
        double& word = best[weights->word_of_phrase[p]];
        word = std::max(word, weights->phrase_weight[p] * (f * (k1 + 1.0)) / (f + norm));
    }
    double score = 0;
    weights->matched = 0;
    for (size_t w = 0; w < best.size(); ++w) {
        score += best[w];
        if (best[w] > 0) weights->matched |= uint64_t{1} << w;
    }
    sqlite3_result_double(context, score);
}

}  // namespace

Status register_best_match_rank(sqlite3* db) {
    auto api = fts5_api_of(db);
    if (!api) return std::unexpected(api.error());
    const int rc = (*api)->xCreateFunction(*api, "best_match_rank", nullptr, best_match_rank, nullptr);
    if (rc != SQLITE_OK) return std::unexpected(Error::sqlite(rc, sqlite3_errstr(rc)));
    return {};
}

}  // namespace cartulo::search
