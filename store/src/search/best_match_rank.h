// best_match_rank(document_fts, weights): how well a row of the full-text index matches the
// best-match leg's query, by BM25 (k1 = 1.2, b = 0.75): each phrase of the MATCH expression
// stands for one query word, weighs its inverse document frequency times how much it counts
// for that word, and each query word adds the best of its phrases, so that a word's forms and
// translations never count twice. Larger is better. `weights` is a BestMatchWeights bound as a
// pointer of type best_match_weights_type.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <vector>

#include "cartulo/sqlite.h"
#include "page_rank.h"

namespace cartulo::search {

struct BestMatchWeights {
    std::vector<size_t> word_of_phrase;  // by phrase, in the order of the MATCH expression
    std::vector<double> phrase_weight;   // inverse document frequency times its weight for the word
    size_t words = 0;  // at most 32
    const PageLengths* lengths = nullptr;  // row lengths kept, else read from the index
    // The query words that the row last ranked holds, a bit each: SQLite computes a row's
    // columns before it yields the row.
    mutable uint64_t matched = 0;
};

inline constexpr const char* best_match_weights_type = "cartulo_best_match_weights";

Status register_best_match_rank(sqlite3* db);

}  // namespace cartulo::search
