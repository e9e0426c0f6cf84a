// The search: one table of legs, run in order while places are left.
#include "leg_table.h"

#include <algorithm>

#include "cartulo/search.h"
#include "leg.h"

namespace cartulo {

namespace search {
namespace {

struct Leg {
    std::string_view name;
    double score;  // of each of its hits; the semantic hits of the text leg score their similarity
    LegRun run;
};

// The legs in the order they fill the places, each document once, in the first leg that finds
// it. The metadata and text legs are the desktop application's search; the others fill only
// the places it leaves. A new leg is a file of its own and a row here.
constexpr Leg legs[] = {
    {"metadata", 2.0, metadata_leg},
    {"text and meaning", 1.5, text_and_meaning_leg},
    {"tag", 1.25, tag_leg},
    {"fields", 1.10, fields_leg},
    {"every word", 1.0, every_word_leg},
    {"best match", 0.99, best_match_leg},
};

}  // namespace

Result<std::vector<SearchResult>> run_legs(Connection& db, SearchCache& cache, bool keep, std::string_view text,
                                           std::string_view vault_id, int64_t limit, std::string_view only) {
    Query query{db, text, "%" + escape_like(text) + "%", vault_id, limit, cache, keep};
    Hits hits(limit);
    // The first leg always runs: its own LIMIT bounds it; each later one only for places left.
    for (const Leg& leg : legs) {
        if (!only.empty() && leg.name != only) continue;
        if (auto ran = leg.run(query, leg.score, hits); !ran) return std::unexpected(ran.error());
        if (hits.full()) break;
    }
    return std::move(hits).take();
}

DocumentSignatures& Query::signatures() {
    if (!signatures_) signatures_ = &cache.document_signatures(keep);
    return *signatures_;
}

Result<const PageLengths*> Query::lengths() {
    if (!lengths_) {
        auto read = cache.page_lengths(db, keep);
        if (!read) return std::unexpected(read.error());
        lengths_ = *read;
    }
    return *lengths_;
}

}  // namespace search

double search_leg_score(std::string_view leg) {
    auto row = std::ranges::find(search::legs, leg, &search::Leg::name);
    return row == std::end(search::legs) ? 0.0 : row->score;
}

}  // namespace cartulo
